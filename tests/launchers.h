// How each platform's build of the program is started on an X server of this machine, what its
// window system makes of the window, and how long waiting for it there may take: the rows of the
// platform suite, the program the end-to-end and fault tests start, and the starts of the
// comparisons between platforms.
#pragma once

// Before Xlib, whose macros would break it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app_process.h"
#include "native_comparison.h"
#include "private_display.h"

struct Launcher {
  // The row's name, as test names give it.
  const char* name = nullptr;
  // Starts the program on displayName with args passed on to it and env ("NAME=value") added,
  // as the platform runs it.
  AppProcess (*start)(const std::string& displayName, const std::vector<std::string>& args,
                      const std::vector<std::string>& env) = nullptr;
  // The WM_CLASS that the platform gives the program's window.
  WindowClass windowClass;
  // How many mapped top-level windows without a title the platform adds of its own.
  int untitledWindows = 0;
  // Whether the frame probe sees the program's buffer swaps (AppProcess::frameTimes).
  bool framesProbed = true;
  // What the lines on standard error contain that the platform writes, or makes the toolkit
  // write, and the program on its own would not; such lines are no output of the program.
  std::vector<std::string> platformLines;
  // The frames per second the program drew, as far as this launcher can tell; empty if it
  // cannot tell.
  std::string (*framesPerSecond)(const AppProcess& app) = nullptr;
  // The platform's height-trace's output, its lines ended as on Linux.
  std::string (*heightTrace)() = nullptr;
  // How far its floats may lie from the native build's: none, unless its Bullet rounds
  // differently.
  Rounding rounding;
  // For a row under qemu, its arm64 program.
  const char* arm64Program = nullptr;
  // Bounds on a wait for the window, for a frame or for a change to take effect; for the
  // overlay's contact events, the trigger's about four seconds of simulated time in among
  // them, which a loaded machine runs slower than real time; and for the end after a close
  // request.
  milliseconds windowTimeout = kWindowTimeout;
  milliseconds contactEventTimeout = kContactEventTimeout;
  milliseconds exitTimeout = kExitTimeout;
};

// Its name, for test output.
inline void PrintTo(const Launcher& launcher, std::ostream* os) { *os << launcher.name; }

// Every launcher this build was configured for: this build's program natively, and, where the
// suites' presets name their builds, the Windows build under Wine and under qemu the arm64
// build on Debian's Bullet and the exact one.
const std::vector<Launcher>& launchers();
// The launcher of that name; throws if there is none. A plain C string: given a temporary
// std::string, GCC 14 takes the reference returned for one into it.
const Launcher& launcherNamed(const char* name);
// The command that runs an arm64 program under qemu with an arm64 library
// preloaded into it through qemu, which passes the rest of the environment on.
std::vector<std::string> qemuCommand(const std::string& program, const std::string& preload);

// Waits until the program's overlay has shown the trigger's collision and then the separation,
// each within the platform's bound. Call it in ASSERT_NO_FATAL_FAILURE.
void waitThroughTheTrigger(const Launcher& platform, AppProcess& app);

// Runs a platform's program and the one it is compared with side by side until both overlays
// have shown the trigger's collision and then the separation, then closes both; each must end
// with status 0. Both are held to the platform's bounds: the other runs beside it on the same
// loaded machine. The overlay shows only the latest event, so the program beside, the faster,
// is watched first: the platform's, behind it, has not yet passed the texts waited for when its
// turn comes. Call it in ASSERT_NO_FATAL_FAILURE.
void runBothThroughTheTriggerAndClose(const Launcher& platform, AppProcess& onPlatform,
                                      AppProcess& beside);

// A launcher's program, this build's unless another is given, on its own X server with args
// passed on to it and env added, its window found and, where the probe sees frames, its first
// frame drawn; a failure to get there fails the test and leaves the rest of it to fail on its
// own.
struct LaunchedApp {
  explicit LaunchedApp(const Launcher& from = launcherNamed("native"),
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& env = {});
  // Waits until the drawing area is 350 x 350 and mapped and, where the probe sees frames,
  // the first frame is drawn. Wine gives the GL drawing area a child window of its own once GL
  // is set up; until then the drawing area is the frame Wine draws for the unmanaged window.
  bool waitUntilShown();
  // Waits for a frame drawn after this call, which only the probe can see.
  bool nextFrame();

  const Launcher& launcher;
  PrivateDisplay display;
  AppProcess app;

 private:
  // True at once where the probe sees no frames: nothing here can tell when the first is drawn.
  bool firstFrameDrawn();
};
