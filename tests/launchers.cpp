// The launchers' table: the command, environment and bounds of each platform's program.
#include "launchers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "scene_image.h"
#include "shown_scene.h"
#include "test_environment.h"
#include "wait.h"

namespace {

// Frames per second from the probe's swap times, leaving out the first frame, which waits for
// the program's start (under qemu for the translation of the drawing code).
std::string probedFramesPerSecond(const AppProcess& app) {
  const std::vector<std::int64_t> frames = app.frameTimes();
  if (frames.size() < 3) return {};
  return std::to_string(static_cast<double>(frames.size() - 2) /
                        secondsBetween(frames[1], frames.back()));
}

AppProcess startNative(const std::string& displayName, const std::vector<std::string>& env) {
  return AppProcess::ofThisBuild(displayName, {}, env);
}

// Wine's frame rate trace, which it writes on standard error every 1.5 s as lines
// "... approx 61.25fps, total 61.92fps".
constexpr char kWineFpsTrace[] = "WINEDEBUG=-all,trace+fps";

// The last such line's total: the frames per second since the first frame.
std::string wineFramesPerSecond(const AppProcess& app) {
  const std::string trace = app.standardError();
  const std::string mark = "total ";
  const size_t at = trace.rfind(mark);
  if (at == std::string::npos) return {};
  return trace.substr(at + mark.size(), trace.find("fps", at) - at - mark.size());
}

// REVIZA1_WINE, an absolute path, runs REVIZA1_WINDOWS_EXE, with Wine's frame rate trace on.
AppProcess startWine(const std::string& displayName, const std::vector<std::string>& env) {
  const auto fromScript = [](const char* name) {
    return requiredEnvironment(name, "scripts/test-windows");
  };
  std::vector<std::string> withTrace{kWineFpsTrace};
  withTrace.insert(withTrace.end(), env.begin(), env.end());
  return AppProcess::ofCommand({fromScript("REVIZA1_WINE"), fromScript("REVIZA1_WINDOWS_EXE")},
                               displayName, withTrace);
}

std::string fromArm64Script(const char* name) {
  return requiredEnvironment(name, "scripts/test-arm64");
}

AppProcess startQemu(const std::string& displayName, const std::vector<std::string>& env) {
  return AppProcess::ofCommand(qemuCommand(fromArm64Script("REVIZA1_ARM64_FRAME_PROBE")),
                               displayName, env);
}

}  // namespace

std::vector<std::string> qemuCommand(const std::string& preload) {
  return {fromArm64Script("REVIZA1_QEMU"),         "-L", "/", "-E", "LD_PRELOAD=" + preload,
          fromArm64Script("REVIZA1_ARM64_PROGRAM")};
}

const std::vector<Launcher>& launchers() {
  using std::chrono::seconds;
  static const std::vector<Launcher> table{
      {"native",
       &startNative,
       {"reviza1", "ReviZA1"},
       0,
       true,
       {},
       &probedFramesPerSecond,
       kWindowTimeout,
       kContactEventTimeout,
       kExitTimeout},
      // Wine names an X window's instance and class after the Windows program's file, and maps
      // a 1 x 1 window of its own, without properties, at (-1, -1). Besides its frame rate
      // trace it passes the Unix DISPLAY on into the Windows environment, where freeglut takes
      // it for a display device's name: CreateDC(":N") fails and freeglut warns in two lines,
      // which Windows itself, without DISPLAY, never shows. Wine starts its services in the
      // prefix on the first run; scripts/test-windows does that before, so its bounds are ample.
      {"wine",
       &startWine,
       {"reviza1.exe", "reviza1.exe"},
       1,
       false,
       {":trace:fps:", "fgPlatformInitialize: CreateDC failed",
        "caused by a bad '-display' parameter"},
       &wineFramesPerSecond,
       seconds(30),
       seconds(30),
       seconds(10)},
      // qemu translates every arm64 instruction, Mesa's llvmpipe among them, before it first
      // runs: the first frame takes seconds, more on a loaded machine, and emulated ticks may
      // run slower than real time.
      {"qemu",
       &startQemu,
       {"reviza1", "ReviZA1"},
       0,
       true,
       {},
       &probedFramesPerSecond,
       seconds(60),
       seconds(60),
       seconds(15)},
  };
  return table;
}

const Launcher& launcherNamed(const char* name) {
  for (const Launcher& launcher : launchers()) {
    if (std::strcmp(launcher.name, name) == 0) return launcher;
  }
  throw std::invalid_argument(std::string("no launcher is named ") + name);
}

const Launcher& selectedLauncher() {
  const char* name = std::getenv("REVIZA1_LAUNCHER");
  return launcherNamed(name == nullptr || *name == '\0' ? "native" : name);
}

void waitThroughTheTrigger(const Launcher& platform, AppProcess& app) {
  for (const OverlayText text : {OverlayText::collisionWithTrigger, OverlayText::separation}) {
    ASSERT_EQ(readOverlay(waitForOverlay(app, platform.contactEventTimeout, text)), text);
  }
}

void runBothThroughTheTriggerAndClose(const Launcher& platform, AppProcess& onPlatform,
                                      AppProcess& beside) {
  for (AppProcess* app : {&beside, &onPlatform}) {
    ASSERT_NO_FATAL_FAILURE(waitThroughTheTrigger(platform, *app));
  }
  for (AppProcess* app : {&onPlatform, &beside}) app->requestClose();
  for (AppProcess* app : {&onPlatform, &beside}) {
    const Exit exit = app->waitForExit(platform.exitTimeout);
    ASSERT_TRUE(exit.exitedWith(0)) << exit.describe();
  }
}

LaunchedApp::LaunchedApp(const Launcher& from, const std::vector<std::string>& env)
    : launcher(from), app(from.start(display.name(), env)) {
  if (app.waitForWindow(launcher.windowTimeout)) return;
  // Found by its title: say which titles the top-level windows have instead.
  std::string titles;
  for (const std::optional<std::string>& title : app.topLevelTextProperty("WM_NAME")) {
    titles += " \"" + title.value_or("(none)") + "\"";
  }
  ADD_FAILURE() << launcher.name << ": no window titled \"" << shown::kTitle
                << "\"; the top-level windows' WM_NAME:" << titles << "; "
                << shown::pinned("shown::kTitle");
}

bool LaunchedApp::waitUntilShown() {
  const bool shown = waitUntil(
      [&] {
        const Geometry g = app.geometry();
        return g.width == shown::kWidth && g.height == shown::kHeight && g.mapState == IsViewable;
      },
      launcher.windowTimeout);
  return shown && (!launcher.framesProbed || app.waitForFrames(1, launcher.windowTimeout));
}
