// The Windows build of the program under Wine on a private Xvfb: its window, a frame after the
// trigger, and its end on a close request.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app_process.h"
#include "private_display.h"
#include "process_group.h"

namespace {

// Wine starts its services in the prefix on the first run; scripts/test-windows does that
// before, so this is ample.
constexpr milliseconds kStartTimeout{30000};
constexpr milliseconds kExitTimeout{10000};
// The sphere enters the trigger after about 4.1 s of simulated time (tick 258); a loaded
// machine runs the ticks slower than real time.
constexpr milliseconds kEventTimeout{30000};

std::string fromEnvironment(const char* name) {
  return requiredEnvironment(name, "scripts/test-windows");
}

// The program under Wine (REVIZA1_WINE, an absolute path, runs REVIZA1_WINDOWS_EXE) on its own
// X server, with Wine's frame rate trace on its standard error.
struct WineRun {
  WineRun()
      : app({fromEnvironment("REVIZA1_WINE"), fromEnvironment("REVIZA1_WINDOWS_EXE")},
            display.name(), {"WINEDEBUG=-all,trace+fps"}) {
    EXPECT_TRUE(app.waitForWindow(kStartTimeout));
  }
  // Wine gives the GL drawing area a child window of its own once GL is set up; until then
  // the drawing area is the frame Wine draws for the unmanaged window.
  bool waitForDrawingArea() {
    return waitUntil(
        [&] {
          const Geometry g = app.geometry();
          return g.width == 350 && g.height == 350 && g.mapState == IsViewable;
        },
        kStartTimeout);
  }

  PrivateDisplay display;
  AppProcess app;
};

// The last of the lines "... approx 61.25fps, total 61.92fps" that Wine's fps channel writes
// every 1.5 s: the frames per second since the first frame; empty if there is none.
std::string framesPerSecond(const std::string& trace) {
  const std::string mark = "total ";
  const size_t at = trace.rfind(mark);
  if (at == std::string::npos) return {};
  return trace.substr(at + mark.size(), trace.find("fps", at) - at - mark.size());
}

TEST(UnderWine, WindowHasTheTitleAndA350x350DrawingArea) {
  WineRun run;
  ASSERT_TRUE(run.waitForDrawingArea());
  const Geometry g = run.app.geometry();
  EXPECT_EQ(g.width, 350);
  EXPECT_EQ(g.height, 350);
}

// A frame after the sphere has entered the trigger: the overlay says so, the floor covers the
// points of it that the camera sees, and the top row, whose view rays climb (the camera looks
// down 21.5 degrees, the field of view is 50) while everything in the scene stays below the
// eye, shows the clear colour exactly, as on Linux with the same Mesa.
TEST(UnderWine, FrameAfterTheTriggerShowsTheSceneAndTheOverlay) {
  WineRun run;
  ASSERT_TRUE(run.waitForDrawingArea());
  const Image image = waitForOverlay(run.app, kEventTimeout, OverlayText::collisionWithTrigger);
  ASSERT_EQ(readOverlay(image), OverlayText::collisionWithTrigger);
  ASSERT_EQ(image.width, 350);
  ASSERT_EQ(image.height, 350);

  const auto floor = floorPixels(image.width, image.height);
  EXPECT_GT(floor.size(), 100U);
  for (const auto& [x, y] : floor) {
    EXPECT_NE(image.at(x, y), kClearColour) << "floor at " << x << ", " << y;
  }
  for (int x = 0; x < image.width; ++x) {
    EXPECT_EQ(image.at(x, 0), kClearColour) << "top row at " << x;
  }

  const std::string fps = framesPerSecond(run.app.standardError());
  EXPECT_FALSE(fps.empty()) << run.app.standardError();
  std::cout << "frames/s under Wine since the first frame: " << fps << '\n';
}

// WM_DELETE_WINDOW, as a window manager's close button sends it, reaches the program through
// Wine's X11 driver as WM_CLOSE; freeglut then ends the process, and Wine passes its exit
// code on as its own status.
TEST(UnderWine, CloseRequestEndsWithStatusZero) {
  WineRun run;
  ASSERT_TRUE(run.waitForDrawingArea());
  run.app.requestClose();
  const Exit exit = run.app.waitForExit(kExitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
}

}  // namespace
