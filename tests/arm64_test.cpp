// The arm64 build under qemu's user-mode emulator on a private Xvfb: its window, a frame after
// the trigger, its end on a close request, and its physics against this build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app_process.h"
#include "physics.h"
#include "private_display.h"
#include "scene_image.h"
#include "scene_run.h"
#include "shell.h"
#include "test_environment.h"

namespace {

// qemu translates every arm64 instruction, Mesa's llvmpipe among them, before it first runs:
// the first frame takes seconds, more on a loaded machine.
constexpr milliseconds kEmulatedStartTimeout{60000};
constexpr milliseconds kEmulatedExitTimeout{15000};
// The sphere enters the trigger after about 4.1 s of simulated time (tick 258); emulated ticks
// on a loaded machine may run slower than real time.
constexpr milliseconds kEventTimeout{60000};

std::string fromEnvironment(const char* name) {
  return requiredEnvironment(name, "scripts/test-arm64");
}

// The arm64 program under qemu (REVIZA1_QEMU, an absolute path), with its arm64 frame probe
// preloaded into it through qemu, which passes the rest of the environment on.
struct EmulatedRun {
  EmulatedRun()
      : app({fromEnvironment("REVIZA1_QEMU"), "-L", "/", "-E",
             "LD_PRELOAD=" + fromEnvironment("REVIZA1_ARM64_FRAME_PROBE"),
             fromEnvironment("REVIZA1_ARM64_PROGRAM")},
            display.name(), {}) {
    EXPECT_TRUE(app.waitForWindow(kEmulatedStartTimeout));
  }
  bool waitForFirstFrame() { return app.waitForFrames(1, kEmulatedStartTimeout); }

  PrivateDisplay display;
  AppProcess app;
};

// The lit sphere's material is mostly blue, with more green than red: unlike the floor, the
// platforms, the green lines, the white text and the grey clear colour.
bool isSpherePixel(std::uint32_t pixel) {
  const int r = static_cast<int>(pixel >> 16 & 0xFF);
  const int g = static_cast<int>(pixel >> 8 & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  return b > g && g > r && b - r >= 0x30;
}

// The sphere's centre at every tick while the overlay shows the trigger's line, stepped here
// with this build's Bullet: the poses a frame with that line can show.
std::vector<btVector3> sphereCentresWhileInTrigger() {
  std::vector<btVector3> centres;
  resetScene();
  bool entered = false;
  while (!entered || outputText == triggerCollisionText) {
    stepScene();
    if (outputText != triggerCollisionText) continue;
    entered = true;
    centres.push_back(drawnSpherePose().getOrigin());
  }
  endScene();
  return centres;
}

TEST(UnderQemu, WindowHasTheTitleTheSizeAndTheClass) {
  EmulatedRun run;
  ASSERT_TRUE(run.waitForFirstFrame());
  const Geometry g = run.app.geometry();
  EXPECT_EQ(g.width, 350);
  EXPECT_EQ(g.height, 350);
  EXPECT_EQ(g.mapState, IsViewable);
  const WindowClass windowClass = run.app.windowClass();
  EXPECT_EQ(windowClass.name, "reviza1");
  EXPECT_EQ(windowClass.className, "ReviZA1");
}

// A frame after the sphere has entered the trigger: the overlay says so, and the sphere's
// pixels gather where the camera projects its centre at one of the ticks the line is shown.
TEST(UnderQemu, FrameAfterTheTriggerShowsTheOverlayAndTheSphere) {
  EmulatedRun run;
  ASSERT_TRUE(run.waitForFirstFrame());
  const Image image = waitForOverlay(run.app, kEventTimeout, OverlayText::collisionWithTrigger);
  ASSERT_EQ(readOverlay(image), OverlayText::collisionWithTrigger);
  ASSERT_EQ(image.width, 350);
  ASSERT_EQ(image.height, 350);

  double sumColumn = 0, sumRow = 0;
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!isSpherePixel(image.at(x, y))) continue;
      sumColumn += x + 0.5;
      sumRow += y + 0.5;
      ++count;
    }
  }
  const std::vector<btVector3> centres = sphereCentresWhileInTrigger();
  ASSERT_FALSE(centres.empty());
  // The sphere's radius on screen, from the projection of a point one radius beside the
  // centre, perpendicular to the view: at the trigger's depth it is about 20 pixels.
  const View view = sceneView(350, 350);
  const btVector3& first = centres.front();
  const WindowPoint c = projectPoint(view, first);
  const WindowPoint side = projectPoint(view, first + btVector3(0, 0, sphereRadius));
  const double radius = std::hypot(side.x - c.x, side.y - c.y);
  // At least half its disc shows: nothing stands between the camera and the trigger but a
  // green line or two.
  ASSERT_GT(count, M_PI * radius * radius / 2);
  // Window coordinates count rows from the bottom, the image from the top.
  const double column = sumColumn / count, row = image.height - sumRow / count;

  // The centroid of a lit disc lies on its centre up to the shading's pull towards the light
  // and the perspective's stretch: a quarter of its radius.
  double nearest = std::numeric_limits<double>::infinity();
  for (const btVector3& centre : centres) {
    const WindowPoint p = projectPoint(view, centre);
    nearest = std::min(nearest, std::hypot(p.x - column, p.y - row));
  }
  EXPECT_LT(nearest, radius / 4) << "sphere pixels centred at " << column << ", " << row;

  // Frames after the first, which waits for the translation of the drawing code.
  const std::vector<std::int64_t> frames = run.app.frameTimes();
  ASSERT_GE(frames.size(), 3U);
  std::cout << "frames/s under qemu after the first frame: "
            << static_cast<double>(frames.size() - 2) / secondsBetween(frames[1], frames.back())
            << '\n';
}

// WM_DELETE_WINDOW, as a window manager's close button sends it: status 0, and neither qemu
// nor the program has anything to say.
TEST(UnderQemu, CloseRequestEndsWithStatusZeroAndNoStandardError) {
  EmulatedRun run;
  ASSERT_TRUE(run.waitForFirstFrame());
  run.app.requestClose();
  const Exit exit = run.app.waitForExit(kEmulatedExitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
  EXPECT_EQ(run.app.standardError(), "");
}

// One line of height-trace's CSV: tick, time, x, y, event.
struct TraceRow {
  int tick = 0;
  double x = 0;
  double y = 0;
  std::string event;
};

// The rows a height-trace program prints; command is run by the shell.
std::vector<TraceRow> heightTrace(const std::string& command) {
  std::vector<TraceRow> rows;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return rows;
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
  EXPECT_EQ(pclose(out), 0) << command;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TraceRow row;
    std::string field;
    std::getline(fields, field, ',');
    row.tick = std::stoi(field);
    std::getline(fields, field, ',');  // time, tick * tickSeconds
    std::getline(fields, field, ',');
    row.x = std::stod(field);
    std::getline(fields, field, ',');
    row.y = std::stod(field);
    std::getline(fields, row.event);
    rows.push_back(row);
  }
  return rows;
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
// differ by at most N^2/2 * k * u * vMax * substep, plus the printed values' last digit 1e-5.
TEST(UnderQemu, HeightTraceHasTheSameEventsAndPositionsWithinTheRoundingBound) {
  const std::vector<TraceRow> native = heightTrace(fromEnvironment("REVIZA1_HEIGHT_TRACE"));
  const std::vector<TraceRow> emulated = heightTrace(fromEnvironment("REVIZA1_QEMU") + " -L / " +
                                                     fromEnvironment("REVIZA1_ARM64_HEIGHT_TRACE"));
  ASSERT_FALSE(native.empty());
  ASSERT_EQ(emulated.size(), native.size());

  const double substeps = static_cast<double>(native.back().tick) * tickSeconds / substepSeconds;
  const double fall = spherePosY - (floorPosY + floorHeight / 2) - sphereRadius;
  const double vMax = std::sqrt(2 * 9.8 * fall);
  const double u = std::ldexp(1.0, -24);
  const double bound = substeps * substeps / 2 * 30 * u * vMax * substepSeconds + 1e-5;

  double largestX = 0, largestY = 0;
  std::ostringstream nativeTicks, emulatedTicks;
  for (size_t i = 0; i < native.size(); ++i) {
    ASSERT_EQ(emulated[i].tick, native[i].tick);
    EXPECT_EQ(emulated[i].event, native[i].event) << "tick " << native[i].tick;
    if (!native[i].event.empty()) nativeTicks << ' ' << native[i].tick;
    if (!emulated[i].event.empty()) emulatedTicks << ' ' << emulated[i].tick;
    largestX = std::max(largestX, std::abs(emulated[i].x - native[i].x));
    largestY = std::max(largestY, std::abs(emulated[i].y - native[i].y));
  }
  EXPECT_LT(largestX, bound);
  EXPECT_LT(largestY, bound);
  std::cout << "height-trace: events on ticks" << nativeTicks.str() << " (x86-64),"
            << emulatedTicks.str() << " (arm64); largest difference " << largestY
            << " m in height, " << largestX << " m in x (bound " << bound << " m)\n";
}

}  // namespace
