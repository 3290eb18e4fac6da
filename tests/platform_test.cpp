// What every platform's build shows alike, for each launcher this build was configured for: the
// window with its title, size and class, a frame after the trigger, the end on a close request
// and the height-trace. The other rows' tests carry their platform's label (wine, qemu).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launchers.h"
#include "run_record.h"
#include "scene_image.h"
#include "shown_scene.h"

namespace {

class Platform : public testing::TestWithParam<Launcher> {
 protected:
  const Launcher& launcher() const { return GetParam(); }
};

// The title that the title bar and the task list show: WM_NAME and WM_ICON_NAME, and
// _NET_WM_NAME, which a window manager prefers, the same where it is set; read from the one
// titled top-level window of the program's private server, found whatever its title, beside
// which the platform may map untitled windows of its own. The drawing area is 350 x 350, and
// the class in WM_CLASS, by which docks and taskbars match a window to its desktop entry, is
// the platform's.
TEST_P(Platform, WindowHasTheTitleTheSizeAndTheClass) {
  LaunchedApp run(launcher());
  ASSERT_TRUE(run.waitUntilShown());
  const std::vector<std::optional<std::string>> names = run.app.topLevelTextProperty("WM_NAME");
  const auto untitled = std::count(names.begin(), names.end(), std::nullopt);
  ASSERT_EQ(names.size() - untitled, 1u) << "titled top-level windows";
  EXPECT_EQ(untitled, launcher().untitledWindows) << "untitled top-level windows";
  const auto titled =
      std::find_if(names.begin(), names.end(),
                   [](const std::optional<std::string>& n) { return n.has_value(); });
  const auto window = static_cast<size_t>(titled - names.begin());
  for (const char* property : {"WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME"}) {
    const std::vector<std::optional<std::string>> titles = run.app.topLevelTextProperty(property);
    ASSERT_EQ(titles.size(), names.size()) << "top-level windows";
    if (std::string(property) == "_NET_WM_NAME" && !titles[window].has_value()) continue;
    EXPECT_EQ(titles[window].value_or("(none)"), shown::kTitle)
        << property << ": " << shown::pinned("shown::kTitle");
  }
  const Geometry g = run.app.geometry();
  EXPECT_EQ(g.width, shown::kWidth) << shown::pinned("shown::kWidth");
  EXPECT_EQ(g.height, shown::kHeight) << shown::pinned("shown::kHeight");
  EXPECT_EQ(g.mapState, IsViewable);
  const WindowClass windowClass = run.app.windowClass();
  EXPECT_EQ(windowClass.name, launcher().windowClass.name);
  EXPECT_EQ(windowClass.className, launcher().windowClass.className);
}

// The sphere's centre at every tick while the overlay shows the trigger's line, stepped here
// with this build's Bullet: the poses a frame with that line can show.
std::vector<btVector3> sphereCentresWhileInTrigger() {
  std::vector<btVector3> centres;
  for (const TickRecord& tick : recordRun().ticks) {
    if (tick.text == shown::kTriggerCollisionText.text) {
      centres.push_back(tick.drawn);
    } else if (!centres.empty()) {
      break;
    }
  }
  return centres;
}

// A frame after the sphere has entered the trigger: the overlay says so; the floor covers the
// points of it that the camera sees; the top row, whose view rays climb (the camera looks down
// 21.5 degrees, the field of view is 50) while everything in the scene stays below the eye,
// shows the clear colour exactly; and the sphere's pixels gather where the camera projects its
// centre at one of the ticks the line is shown.
TEST_P(Platform, FrameAfterTheTriggerShowsTheSceneTheSphereAndTheOverlay) {
  LaunchedApp run(launcher());
  ASSERT_TRUE(run.waitUntilShown());
  const Image image =
      waitForOverlay(run.app, launcher().contactEventTimeout, OverlayText::collisionWithTrigger);
  const std::string intoTrigger = shown::predicted(
      "the sphere rolls off the higher platform onto the lower one, and off that into the trigger "
      "box",
      "shown::kSphereStart, shown::kSecondPlatform, shown::kFirstPlatform, shown::kTrigger, "
      "shown::kTriggerCollisionText");
  ASSERT_EQ(readOverlay(image), OverlayText::collisionWithTrigger) << intoTrigger;
  ASSERT_EQ(image.width, shown::kWidth);
  ASSERT_EQ(image.height, shown::kHeight);

  const auto floor = floorPixels(image.width, image.height);
  const std::string seen = shown::pinned("shown::kFloor, shown::kCamera, shown::kClearPixel");
  EXPECT_GT(floor.size(), 100U) << seen;
  for (const auto& [x, y] : floor) {
    EXPECT_NE(image.at(x, y), kClearColour) << "floor at " << x << ", " << y << "; " << seen;
  }
  for (int x = 0; x < image.width; ++x) {
    EXPECT_EQ(image.at(x, 0), kClearColour) << "top row at " << x << "; " << seen;
  }

  const std::vector<btVector3> centres = sphereCentresWhileInTrigger();
  ASSERT_FALSE(centres.empty()) << intoTrigger;
  // The sphere's radius on screen, from the projection of a point one radius beside the
  // centre, perpendicular to the view: at the trigger's depth it is about 20 pixels.
  const View view = sceneView(shown::kWidth, shown::kHeight);
  const btVector3& first = centres.front();
  const WindowPoint c = projectPoint(view, first);
  const WindowPoint side = projectPoint(view, first + btVector3(0, 0, shown::kSphereRadius));
  const double radius = std::hypot(side.x - c.x, side.y - c.y);
  // At least half its disc shows: nothing stands between the camera and the trigger but a
  // green line or two.
  const SphereMatch match = matchSphere(image, centres);
  const std::string sphereSeen =
      shown::pinned("shown::kSphereMaterial, shown::kSphereRadius, shown::kCamera");
  ASSERT_GT(match.pixels.count, M_PI * radius * radius / 2) << sphereSeen;
  // The centroid of a lit disc lies on its centre up to the shading's pull towards the light
  // and the perspective's stretch: a quarter of its radius.
  EXPECT_LT(match.distance, radius / 4)
      << "sphere pixels centred at column " << match.pixels.centroid.column << ", row "
      << match.pixels.centroid.row << " from the top; " << sphereSeen;

  const std::string fps = launcher().framesPerSecond(run.app);
  EXPECT_FALSE(fps.empty()) << run.app.standardError();
  std::cout << "frames/s (" << launcher().name << "): " << fps << '\n';
}

// Standard error without the platform's own lines.
std::string withoutPlatformLines(const std::string& text, const std::vector<std::string>& marks) {
  std::istringstream lines(text);
  std::string rest;
  for (std::string line; std::getline(lines, line);) {
    const bool platforms = std::any_of(marks.begin(), marks.end(), [&](const std::string& mark) {
      return line.find(mark) != std::string::npos;
    });
    if (!platforms) rest += line + '\n';
  }
  return rest;
}

// WM_DELETE_WINDOW, as a window manager's close button sends it, ends the program with status 0
// (under Wine it reaches the program through Wine's X11 driver as WM_CLOSE, and Wine passes
// the exit code on as its own status); the program has nothing to say.
TEST_P(Platform, CloseRequestEndsWithStatusZeroAndNoOutput) {
  LaunchedApp run(launcher());
  ASSERT_TRUE(run.waitUntilShown());
  run.app.requestClose();
  const Exit exit = run.app.waitForExit(launcher().exitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
  EXPECT_EQ(run.app.standardOutput(), "");
  EXPECT_EQ(withoutPlatformLines(run.app.standardError(), launcher().platformLines), "");
}

// The platform's height-trace prints the native build's, tick for tick and event for event:
// the same Bullet, built from the same Debian source, steps the same scene. Exactly where the
// build computes the native floats, else within the platform's rounding.
TEST_P(Platform, HeightTraceIsTheNativeOneWithinItsRounding) {
  if (launcher().name == std::string("native")) {
    GTEST_SKIP() << "the native build is what the others' height-traces are compared with";
  }
  const TraceComparison comparison = compareHeightTraces(
      launcher().heightTrace(), launcherNamed("native").heightTrace(), launcher().rounding);
  EXPECT_EQ(comparison.difference, "")
      << launcher().name << "'s height-trace against this build's: "
      << (launcher().rounding.exact() ? "its floats are the native build's, so every line must be"
                                      : "positions within the row's rounding (launchers.cpp)");
  std::cout << "height-trace: " << comparison.lines << " lines, "
            << (!comparison.difference.empty() ? std::string("they differ (above)")
                : launcher().rounding.exact()
                    ? std::string("each the native build's")
                    : "largest difference " + std::to_string(comparison.largestY) +
                          " m in height, " + std::to_string(comparison.largestX) +
                          " m in x (bound " + std::to_string(comparison.bound) + " m)")
            << '\n';
}

// Test names take no hyphen: qemu-exact's rows are named qemu_exact.
INSTANTIATE_TEST_SUITE_P(On, Platform, testing::ValuesIn(launchers()),
                         [](const testing::TestParamInfo<Launcher>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
