// Frame probe: preloaded into the real program, it appends one line per buffer swap (the
// monotonic clock in nanoseconds) to the file named by REVIZA1_FRAME_LOG, so tests, the soak
// run and the benchmarks can count frames without changing the program.
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using SwapBuffers = void (*)(Display*, GLXDrawable);

std::FILE* frameLog() {
  static std::FILE* log = [] {
    const char* path = std::getenv("REVIZA1_FRAME_LOG");
    return path != nullptr ? std::fopen(path, "a") : nullptr;
  }();
  return log;
}

}  // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  real(dpy, drawable);
  if (std::FILE* log = frameLog()) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Flushed per frame so a reader sees every frame while the program still runs.
    std::fprintf(log, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(log);
  }
}
