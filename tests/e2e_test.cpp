// End-to-end: the real program's placement, timer, resizing, minimising and overlay, and its
// desktop entry's class (the window, its title, class and close are the platform suite's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launchers.h"
#include "scene_image.h"
#include "shown_scene.h"
#include "wait.h"

namespace {

class AppWindowPlacement : public testing::TestWithParam<std::vector<std::string>> {};

// The toolkit takes -geometry but the program sets size and position after it, and leaves
// unknown arguments alone; without a window manager the requested position is the real one.
TEST_P(AppWindowPlacement, IsAt100x100With350x350DrawingArea) {
  LaunchedApp run(launcherNamed("native"), GetParam());
  const Geometry g = run.app.geometry();
  EXPECT_EQ(g.x, shown::kWindowX) << shown::pinned("shown::kWindowX");
  EXPECT_EQ(g.y, shown::kWindowY) << shown::pinned("shown::kWindowY");
  EXPECT_EQ(g.width, shown::kWidth) << shown::pinned("shown::kWidth");
  EXPECT_EQ(g.height, shown::kHeight) << shown::pinned("shown::kHeight");
  EXPECT_EQ(g.mapState, IsViewable);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, AppWindowPlacement,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-geometry", "200x200+10+10"},
                                         std::vector<std::string>{"--size", "9", "unknown"}));

// The tick is a 16 ms timer that each tick arms again, always with value 0; the period is read
// from the calls themselves, as the probe in front of freeglut logs them, not from timing.
TEST(AppTimer, EveryTickArmsTheNextSixteenMillisecondsLater) {
  LaunchedApp run;
  // One call per tick. Frames tell nothing of their number: a repaint the server asks for draws
  // one without a tick, and two ticks may come before the frame that follows them.
  std::vector<TimerCall> calls;
  ASSERT_TRUE(waitUntil(
      [&] {
        calls = run.app.timerCalls();
        return calls.size() >= 30;
      },
      kWindowTimeout))
      << calls.size() << " timer calls";
  const auto period = static_cast<unsigned>(std::lround(shown::kTickPeriodSeconds * 1000));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].milliseconds, period)
        << "call " << i << ": " << shown::pinned("shown::kTickPeriodSeconds");
    EXPECT_EQ(calls[i].value, 0) << "call " << i;
  }
  std::printf("%zu timer calls, the first %u ms with value %d\n", calls.size(),
              calls[0].milliseconds, calls[0].value);
}

// The value of key in the desktop entry's [Desktop Entry] group; empty if it has none.
std::string desktopEntryValue(const std::string& key) {
  std::ifstream entry(REVIZA1_DESKTOP_ENTRY);
  const std::string prefix = key + "=";
  std::string line;
  while (std::getline(entry, line)) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return "";
}

// Docks and taskbars match a window to its desktop entry by the class in WM_CLASS, which the
// platform suite holds the window to.
TEST(DesktopEntry, StartupWMClassIsTheWindowsClassReviZA1) {
  EXPECT_EQ(desktopEntryValue("StartupWMClass"), "ReviZA1");
}

// A resize is recorded for the frames that follow, so the scene and the overlay grid cover
// the whole new window rather than a 350 x 350 square at its lower-left corner.
TEST(AppWindow, FramesAfterResizeFillTheNewSize) {
  LaunchedApp run;
  // Text first, so that the overlay's place can be seen.
  ASSERT_NE(readOverlay(waitForOverlay(run.app, kContactEventTimeout)), OverlayText::none)
      << overlayAsDesigned();
  constexpr int kWidth = 500, kHeight = 300;
  run.app.resize(kWidth, kHeight);
  ASSERT_TRUE(waitUntil([&] { return run.app.geometry().width == kWidth; }, kWindowTimeout));
  // The first frame after a resize would use the new grid even if the size were not kept;
  // later ones show whether it was.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run.nextFrame());
  const Image image = run.app.grab();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);

  // The baseline at one tenth of the new width and height; a 350 x 350 grid at the lower-left
  // corner would put it 15 pixels above the top edge.
  EXPECT_NE(readOverlay(image), OverlayText::none);

  // The floor where it lies right of x = 350: with a 350 x 350 viewport that strip would only
  // ever hold the clear colour.
  int checked = 0;
  for (const auto& [x, y] : floorPixels(kWidth, kHeight)) {
    if (x < 352) continue;
    ++checked;
    EXPECT_NE(image.at(x, y), kClearColour)
        << "floor at " << x << ", " << y << "; " << shown::pinned("shown::kFloor, shown::kCamera");
  }
  EXPECT_GT(checked, 10);
}

// Unmapping is what minimising does: no frames while unmapped, but the timer ticks on, so the
// first frame after mapping again shows a later state. Unmapped right after the first frame
// for 3 s, the world has advanced by about 3 s of simulated time (at least half of it on a
// slow machine), past the sphere rolling off its platform at about 1.5 s; had the ticks
// stopped, the text would still be empty for another 1.5 s after mapping.
TEST(AppWindow, UnmappedWindowStopsFramesButNotTicks) {
  LaunchedApp run;
  ASSERT_EQ(readOverlay(run.app.grab()), OverlayText::none);
  run.app.unmap();
  const std::int64_t unmappedAt = monotonicNs();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::int64_t mappedAt = monotonicNs();
  run.app.map();
  ASSERT_TRUE(run.nextFrame());
  const Image image = run.app.grab();

  const auto frames = run.app.frameTimes();
  const auto whileUnmapped = std::count_if(
      frames.begin(), frames.end(), [&](std::int64_t t) { return t > unmappedAt && t < mappedAt; });
  // At most one frame already under way when the unmap was processed, against ~180 drawn.
  EXPECT_LE(whileUnmapped, 1);
  EXPECT_NE(readOverlay(image), OverlayText::none) << shown::predicted(
      "the sphere, set down at rest on the higher platform, rolls off it at about 1.5 s",
      "shown::kSphereStart, shown::kSecondPlatform, shown::kTickPeriodSeconds");
}

// The overlay line is white 9 x 15 text whose baseline starts 35 pixels in from the left and
// top of the 350 x 350 window: empty at the start, then the contact events' texts.
TEST(AppOverlay, ShowsTheLatestEventAsWhiteText) {
  LaunchedApp run;
  EXPECT_TRUE(overlayPixels(run.app.grab()).empty());

  std::vector<std::pair<int, int>> separation, collision;
  waitUntil(
      [&] {
        const Image image = run.app.grab();
        if (image.empty()) return false;
        const OverlayText text = readOverlay(image);
        if (text == OverlayText::separation && separation.empty()) {
          separation = overlayPixels(image);
        }
        if (text == OverlayText::collisionWithTrigger && collision.empty()) {
          collision = overlayPixels(image);
        }
        return !separation.empty() && !collision.empty();
      },
      kContactEventTimeout);
  ASSERT_FALSE(separation.empty()) << overlayAsDesigned();
  ASSERT_FALSE(collision.empty()) << overlayAsDesigned();
  EXPECT_NE(separation, collision);

  const std::string designed =
      shown::pinned("shown::kSeparationText, shown::kTriggerCollisionText, shown::kGlyphAdvance");
  // Every glyph pixel lies in the text's box: from the baseline's left end to the right, up to
  // the font's 12 pixels of ascent above it and its 3 of descent below.
  for (const auto* pixels : {&separation, &collision}) {
    for (const auto& [dx, dy] : *pixels) {
      EXPECT_GE(dx, 0) << designed;
      EXPECT_GE(dy, -12) << designed;
      EXPECT_LE(dy, 3) << designed;
    }
  }
  const auto rightmost = [](const std::vector<std::pair<int, int>>& pixels) {
    return std::max_element(pixels.begin(), pixels.end())->first;
  };
  const auto cells = [](const char* text) {
    return static_cast<int>(std::strlen(text)) * shown::kGlyphAdvance;
  };
  EXPECT_LT(rightmost(separation), cells(shown::kSeparationText.text)) << designed;
  EXPECT_LT(rightmost(collision), cells(shown::kTriggerCollisionText.text)) << designed;
  EXPECT_GT(rightmost(collision), cells(shown::kTriggerCollisionText.text) - shown::kGlyphAdvance)
      << designed;

  // Exactly the box of each line's glyphs at the overlay's place, offsets from one tenth of the
  // drawing area in from its left and top edges.
  const struct {
    const std::vector<std::pair<int, int>>* pixels;
    shown::TextBox box;
  } lines[] = {{&separation, shown::kSeparationText}, {&collision, shown::kTriggerCollisionText}};
  const int baseX = shown::kWidth / 10, baseY = shown::kHeight / 10;
  for (const auto& line : lines) {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    for (const auto& [dx, dy] : *line.pixels) {
      left = std::min(left, baseX + dx);
      right = std::max(right, baseX + dx);
      top = std::min(top, baseY + dy);
      bottom = std::max(bottom, baseY + dy);
    }
    EXPECT_EQ(left, line.box.left) << line.box.text << ": leftmost column; " << designed;
    EXPECT_EQ(right, line.box.right) << line.box.text << ": rightmost column; " << designed;
    EXPECT_EQ(top, line.box.top) << line.box.text << ": top row; " << designed;
    EXPECT_EQ(bottom, line.box.bottom) << line.box.text << ": bottom row; " << designed;
  }
}

}  // namespace
