// Sanitize builds of the programs with GL, on Mesa before 25: keeps Mesa's driver loaded until
// the process ends. When the display is closed (freeglut does it at window close) Mesa unloads
// its driver, before LeakSanitizer looks at the heap; the driver's own leaks would then come
// from no named library and the suppressions, which match library names, could not hold them.
#include <dlfcn.h>

namespace {

// Mesa later opens the same file and gets this same loaded object back; RTLD_NODELETE makes
// its dlclose a no-op.
[[maybe_unused]] void* const glDriver = dlopen(REVIZA1_GL_DRIVER, RTLD_LAZY | RTLD_NODELETE);

}  // namespace
