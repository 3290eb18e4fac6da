// Frame probe: preloaded into the real program, it appends one line per buffer swap (the
// monotonic clock in nanoseconds) to the file named by REVIZA1_FRAME_LOG, and one line per
// timer the program arms ("milliseconds value") to REVIZA1_TIMER_LOG, so tests, the soak run
// and the benchmarks can count frames and read the tick period without changing the program.
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using SwapBuffers = void (*)(Display*, GLXDrawable);
using TimerFunc = void (*)(unsigned int, void (*)(int), int);

std::FILE* openLog(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr ? std::fopen(path, "a") : nullptr;
}

}  // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  static std::FILE* const log = openLog("REVIZA1_FRAME_LOG");
  real(dpy, drawable);
  if (log != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Flushed per frame so a reader sees every frame while the program still runs.
    std::fprintf(log, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(log);
  }
}

// The program's own calls reach this one: it links freeglut dynamically, and a preloaded
// library comes first in the lookup of every symbol the executable imports.
extern "C" void glutTimerFunc(unsigned int milliseconds, void (*callback)(int), int value) {
  static const auto real = reinterpret_cast<TimerFunc>(dlsym(RTLD_NEXT, "glutTimerFunc"));
  static std::FILE* const log = openLog("REVIZA1_TIMER_LOG");
  if (log != nullptr) {
    std::fprintf(log, "%u %d\n", milliseconds, value);
    std::fflush(log);
  }
  real(milliseconds, callback, value);
}
