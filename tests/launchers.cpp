// The launchers' table: the command, environment and bounds of each platform's program.
#include "launchers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "files.h"
#include "physics.h"
#include "scene_image.h"
#include "scene_run.h"
#include "shown_scene.h"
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

// What a command, run by the shell, prints on standard output, carriage returns dropped; it
// must end with status 0.
std::string outputOf(const std::string& command) {
  std::optional<std::string> output = commandOutput(command);
  if (!output) throw std::runtime_error(command + " failed");
  std::string& text = *output;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

Launcher native() {
  Launcher row;
  row.name = "native";
  row.start = [](const std::string& displayName, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    return AppProcess::ofThisBuild(displayName, args, env);
  };
  row.windowClass = {"reviza1", "ReviZA1"};
  row.framesPerSecond = &probedFramesPerSecond;
  row.heightTrace = [] { return outputOf(quoted(REVIZA1_HEIGHT_TRACE)); };
  return row;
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

// Wine runs the Windows package's program, with Wine's frame rate trace on.
AppProcess startWine(const std::string& displayName, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  std::vector<std::string> command{REVIZA1_WINE, REVIZA1_WINDOWS_EXE};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<std::string> withTrace{kWineFpsTrace};
  withTrace.insert(withTrace.end(), env.begin(), env.end());
  return AppProcess::ofCommand(command, displayName, withTrace);
}

// Wine names an X window's instance and class after the Windows program's file, and maps a
// 1 x 1 window of its own, without properties, at (-1, -1). Besides its frame rate trace it
// passes the Unix DISPLAY on into the Windows environment, where freeglut takes it for a
// display device's name: CreateDC(":N") fails and freeglut warns in two lines, which Windows
// itself, without DISPLAY, never shows. Wine starts its services in the prefix on the first
// run; the suite's fixture (tests/wine-prefix) does that before, so its bounds are ample. The same
// Bullet, built from the same Debian source without fused operations, steps the scene to the same
// floats.
Launcher wine() {
  Launcher row;
  row.name = "wine";
  row.start = &startWine;
  row.windowClass = {"reviza1.exe", "reviza1.exe"};
  row.untitledWindows = 1;
  row.framesProbed = false;
  row.platformLines = {":trace:fps:", "fgPlatformInitialize: CreateDC failed",
                       "caused by a bad '-display' parameter"};
  row.framesPerSecond = &wineFramesPerSecond;
  row.heightTrace = [] {
    return outputOf("WINEDEBUG=-all " + quoted(REVIZA1_WINE) + " " +
                    quoted(REVIZA1_WINDOWS_HEIGHT_TRACE) + " 2>/dev/null");
  };
  row.windowTimeout = std::chrono::seconds(30);
  row.contactEventTimeout = std::chrono::seconds(30);
  row.exitTimeout = std::chrono::seconds(10);
  return row;
}

// Debian's arm64 Bullet is compiled with fused multiply-add, its x86-64 Bullet without, so the
// two round differently and drift apart; the contacts, and so the overlay events, must not.
//
// The bound: a fused a*b+c skips the rounding of a*b, which moves the result by at most one
// unit roundoff u = 2^-24 of the float operands' size. The sphere's velocity passes through
// k = 30 such operations a substep (Bullet's 10 solver iterations on the 3 rows that move it: the
// contact normal and two friction directions), each off by at most u*vMax, with vMax the speed
// of a free fall from its start onto the floor. A velocity error made at substep n moves every
// later position by it times the substep, so over N substeps, all errors of one sign, positions
// differ by at most N^2/2 * k * u * vMax * substep.
constexpr double kUnitRoundoff = 0x1p-24;
double fusedPositionBound(int ticks) {
  const double substeps = static_cast<double>(ticks) * shown::kTickSeconds / shown::kSubstepSeconds;
  const double fall = shown::kSphereStart[1] -
                      (shown::kFloor.centre[1] + shown::kFloor.size[1] / 2) - shown::kSphereRadius;
  const double vMax = std::sqrt(2 * -shown::kGravity[1] * fall);
  return substeps * substeps / 2 * 30 * kUnitRoundoff * vMax * shown::kSubstepSeconds;
}

// A point of a debug line is a transform applied to a box corner, an axis end or a point of the
// sphere: each coordinate the sum of three products with the basis and the origin's
// coordinate. Computed in any order, fused or not, such a sum of four terms lies within
// gamma_4 * S of its exact value (gamma_n = n u / (1 - n u), S the sum of the terms'
// magnitudes), so the two builds' points differ by at most 2 gamma_4 S. The basis's entries are
// at most 1, so S is at most the origin's largest coordinate plus the half extents with margin;
// the largest S of the static boxes (the floor's) bounds all of them, and the sphere's points
// too while it is above the floor.
double fusedStillPointBound() {
  static const double bound = [] {
    resetScene();
    double sum = 0;
    const btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
      const btCollisionShape* shape = objects[i]->getCollisionShape();
      if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) continue;
      const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      const btVector3 origin = objects[i]->getWorldTransform().getOrigin().absolute();
      sum = std::max<double>(sum, origin[origin.maxAxis()] + half.x() + half.y() + half.z());
    }
    endScene();
    const double gamma4 = 4 * kUnitRoundoff / (1 - 4 * kUnitRoundoff);
    return 2 * gamma4 * sum;
  }();
  return bound;
}

// The bound on the sphere's pose and its points after a tick: the position moves by
// fusedPositionBound at most, the orientation by the same over the radius (an angular velocity
// of a rolling sphere is its speed over its radius, and the same fused operations move it),
// which turns the matrix's rotation entries by up to that angle and the points on the sphere by
// up to that angle times the radius: twice the position's bound for the radius of 0.5. The
// still points' rounding comes on top.
double fusedMovingBound(int ticks) {
  return fusedStillPointBound() +
         fusedPositionBound(ticks) * std::max(2.0, 1.0 / shown::kSphereRadius);
}

// An arm64 build's program, frame probe and height-trace, run under qemu: where this build was
// configured to find them (the arm64-suite preset); empty if it was not.
struct Arm64Build {
  const char* program;
  const char* frameProbe;
  const char* heightTrace;
};
constexpr Arm64Build kArm64{REVIZA1_ARM64_PROGRAM, REVIZA1_ARM64_FRAME_PROBE,
                            REVIZA1_ARM64_HEIGHT_TRACE};
constexpr Arm64Build kArm64Exact{REVIZA1_ARM64_EXACT_PROGRAM, REVIZA1_ARM64_EXACT_FRAME_PROBE,
                                 REVIZA1_ARM64_EXACT_HEIGHT_TRACE};

AppProcess startArm64(const Arm64Build& build, const std::string& displayName,
                      const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> command = qemuCommand(build.program, build.frameProbe);
  command.insert(command.end(), args.begin(), args.end());
  return AppProcess::ofCommand(command, displayName, env);
}

std::string arm64HeightTrace(const Arm64Build& build) {
  return outputOf(quoted(REVIZA1_QEMU) + " -L / " + quoted(build.heightTrace));
}

// qemu translates every arm64 instruction, Mesa's llvmpipe among them, before it first runs:
// the first frame takes seconds, more on a loaded machine, and emulated ticks may run slower
// than real time. The program is the one users install: Debian's arm64 package, on Debian's
// Bullet.
Launcher qemu() {
  Launcher row;
  row.name = "qemu";
  row.arm64Program = kArm64.program;
  row.start = [](const std::string& displayName, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    return startArm64(kArm64, displayName, args, env);
  };
  row.windowClass = {"reviza1", "ReviZA1"};
  row.framesPerSecond = &probedFramesPerSecond;
  row.heightTrace = [] { return arm64HeightTrace(kArm64); };
  row.rounding = {&fusedPositionBound, &fusedStillPointBound, &fusedMovingBound};
  row.windowTimeout = std::chrono::seconds(60);
  row.contactEventTimeout = std::chrono::seconds(60);
  row.exitTimeout = std::chrono::seconds(15);
  return row;
}

// The same under qemu, built with its Bullet from Debian's source without fused multiply-add
// (cmake/aarch64-linux-gnu-exact.cmake): every float the scene steps to is x86-64's, so nothing
// may differ. Of libm the run calls only sinf, cosf and powf, which agree on both machines'
// glibc; acosf, asinf and atan2f, which differ by one ulp on some inputs on arm64's, it never
// calls.
Launcher qemuExact() {
  Launcher row = qemu();
  row.name = "qemu-exact";
  row.arm64Program = kArm64Exact.program;
  row.start = [](const std::string& displayName, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    return startArm64(kArm64Exact, displayName, args, env);
  };
  row.heightTrace = [] { return arm64HeightTrace(kArm64Exact); };
  row.rounding = {};
  return row;
}

}  // namespace

std::vector<std::string> qemuCommand(const std::string& program, const std::string& preload) {
  return {REVIZA1_QEMU, "-L", "/", "-E", "LD_PRELOAD=" + preload, program};
}

const std::vector<Launcher>& launchers() {
  static const std::vector<Launcher> table = [] {
    std::vector<Launcher> rows{native()};
    if (*REVIZA1_WINDOWS_EXE != '\0') rows.push_back(wine());
    if (*kArm64.program != '\0') rows.push_back(qemu());
    if (*kArm64Exact.program != '\0') rows.push_back(qemuExact());
    return rows;
  }();
  return table;
}

const Launcher& launcherNamed(const char* name) {
  for (const Launcher& launcher : launchers()) {
    if (std::strcmp(launcher.name, name) == 0) return launcher;
  }
  throw std::invalid_argument(std::string("no launcher is named ") + name);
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

LaunchedApp::LaunchedApp(const Launcher& from, const std::vector<std::string>& args,
                         const std::vector<std::string>& env)
    : launcher(from), app(from.start(display.name(), args, env)) {
  if (!app.waitForWindow(launcher.windowTimeout)) {
    // Found by its title: say which titles the top-level windows have instead.
    std::string titles;
    for (const std::optional<std::string>& title : app.topLevelTextProperty("WM_NAME")) {
      titles += " \"" + title.value_or("(none)") + "\"";
    }
    ADD_FAILURE() << launcher.name << ": no window titled \"" << shown::kTitle
                  << "\"; the top-level windows' WM_NAME:" << titles << "; "
                  << shown::pinned("shown::kTitle");
  }
  EXPECT_TRUE(firstFrameDrawn()) << launcher.name << ": no frame drawn";
}

bool LaunchedApp::waitUntilShown() {
  const bool shown = waitUntil(
      [&] {
        const Geometry g = app.geometry();
        return g.width == shown::kWidth && g.height == shown::kHeight && g.mapState == IsViewable;
      },
      launcher.windowTimeout);
  return shown && firstFrameDrawn();
}

bool LaunchedApp::nextFrame() { return app.waitForNextFrame(launcher.windowTimeout); }

bool LaunchedApp::firstFrameDrawn() {
  return !launcher.framesProbed || app.waitForFrames(1, launcher.windowTimeout);
}
