// The real program on real desktops: openbox on Xvfb and headless Weston with Xwayland, driven
// through their window managers the way a user's title bar, taskbar and keyboard drive it.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "desktop.h"
#include "managed_window.h"
#include "physics.h"
#include "scene_image.h"
#include "scene_run.h"
#include "shown_scene.h"

namespace {

// The timer re-arms a tick period after each tick has run, so ticks, and the frames they ask
// for, come at most once a period.
constexpr double kTickPeriodSeconds = shown::kTickPeriodSeconds;

// The program on a desktop: its window put into a frame by the manager and its first frame
// drawn. Torn down in reverse: the window connection, the program, then the desktop.
struct Session {
  explicit Session(std::unique_ptr<Desktop> started)
      : desktop(std::move(started)),
        launchedAt(monotonicNs()),
        app(AppProcess::ofThisBuild(desktop->displayName())),
        window(desktop->displayName(), shown::kTitle, kDesktopStartTimeout) {
    EXPECT_TRUE(app.waitForWindow(kDesktopStartTimeout)) << desktop->log();
    EXPECT_TRUE(app.waitForFrames(1, kDesktopStartTimeout)) << desktop->log();
  }
  // Waits for a frame drawn after this call.
  bool nextFrame() { return app.waitForNextFrame(kDesktopStartTimeout); }
  // A grab of a frame drawn after this call.
  Image nextImage() {
    EXPECT_TRUE(nextFrame());
    return app.grab();
  }
  // The most ticks the program can have run by now: its first at start-up, then one per 16 ms.
  int ticksPossible() const {
    return 1 + static_cast<int>(secondsBetween(launchedAt, monotonicNs()) / kTickPeriodSeconds);
  }

  std::unique_ptr<Desktop> desktop;
  std::int64_t launchedAt;
  AppProcess app;
  ManagedWindow window;
};

using StartDesktop = std::unique_ptr<Desktop> (*)();
std::unique_ptr<Desktop> startOpenbox() { return std::make_unique<OpenboxDesktop>(); }
std::unique_ptr<Desktop> startWeston() { return std::make_unique<WestonDesktop>(); }

// The sphere's centre after each number of ticks (index 0: the start pose), stepped headless
// exactly as the program's timer steps it; each frame draws the pose of the last tick.
std::vector<btVector3> spherePath(int ticks) {
  resetScene();
  std::vector<btVector3> path;
  runTicks(ticks, [&](int /*tick*/) { path.push_back(drawnSpherePose().getOrigin()); });
  endScene();
  return path;
}

// The centroid of the lit part lies off the projected centre towards the light, and the debug
// lines cross the sphere: a few pixels at 350 x 350, growing with the sphere's size on screen,
// which at the camera's fixed vertical field of view is proportional to the window's height.
double sphereTolerance(const Image& image) { return image.height / 50.0; }

// Pixels where points 0.3 beyond the floor's left and right edges, in the plane of its top
// face, land in a window of the given size: the camera sees past them into the empty space
// around the scene, so they show the clear colour. The far end of the right edge lies behind
// the first platform, so the points start 1 in from the far edge. A frame stretched sideways by
// more than 0.3 / 5 (a projection with a stale aspect ratio) puts floor there.
std::vector<std::pair<int, int>> besideFloorPixels(int width, int height) {
  const View view = sceneView(width, height);
  std::vector<std::pair<int, int>> pixels;
  const float* floor = shown::kFloor.size;
  const btScalar beside = floor[0] / 2 + 0.3f;
  for (const btScalar x : {-beside, beside}) {
    for (int k = 1; k <= static_cast<int>(floor[2]); ++k) {
      const btScalar z = static_cast<btScalar>(k) - floor[2] / 2;
      const auto [column, row] = imagePixel(projectPoint(view, {x, floor[1] / 2, z}), height);
      if (column >= 0 && column < width && row >= 0 && row < height) {
        pixels.emplace_back(column, row);
      }
    }
  }
  return pixels;
}

// The frame fills the image at the camera's aspect ratio for this size: the floor covers every
// floor probe and ends where it should on both sides, the overlay line sits one tenth in from the
// top-left corner, and the sphere is where the camera puts one of the poses the ticks so far can
// have reached.
void expectSceneFills(const Image& image, const Session& session) {
  ASSERT_FALSE(image.empty());
  const std::string seen = shown::pinned("shown::kFloor, shown::kCamera, shown::kClearPixel");
  const auto floor = floorPixels(image.width, image.height);
  ASSERT_FALSE(floor.empty()) << seen;
  for (const auto& [x, y] : floor) {
    EXPECT_NE(image.at(x, y), kClearColour) << "floor at " << x << ", " << y << "; " << seen;
  }
  const auto beside = besideFloorPixels(image.width, image.height);
  EXPECT_GE(beside.size(), 4U) << seen;
  for (const auto& [x, y] : beside) {
    EXPECT_EQ(image.at(x, y), kClearColour)
        << "beside the floor at " << x << ", " << y << "; " << seen;
  }
  EXPECT_NE(readOverlay(image), OverlayText::none)
      << shown::pinned("shown::kTextRasterX, shown::kTextRasterY");
  const SphereMatch match = matchSphere(image, spherePath(session.ticksPossible()));
  EXPECT_LE(match.distance, sphereTolerance(image))
      << "sphere nearest tick " << match.pose << "; "
      << shown::pinned("shown::kSphereMaterial, shown::kCamera");
}

// Where the manager has put the window: its frame, the frame's borders and the drawing area.
struct Placement {
  Geometry frame;
  FrameExtents extents;
  Geometry area;
};

void PrintTo(const Placement& p, std::ostream* os) {
  *os << "frame " << p.frame.width << " x " << p.frame.height << " at " << p.frame.x << ", "
      << p.frame.y << "; borders " << p.extents.left << ", " << p.extents.right << ", "
      << p.extents.top << ", " << p.extents.bottom << "; drawing area " << p.area.width << " x "
      << p.area.height << " at " << p.area.x << ", " << p.area.y;
}

// The manager's changes reach the frame, its border property and the program's window at
// different moments: polls until the placement passes check, and gives the last one seen.
Placement placementWhen(Session& session, const std::function<bool(const Placement&)>& check) {
  Placement p;
  waitUntil(
      [&] {
        p = {session.window.frame(), session.window.frameExtents(), session.app.geometry()};
        return check(p);
      },
      kDesktopStartTimeout);
  return p;
}

// A decorated frame (a title bar above the drawing area) with its top-left corner where the
// program asks, and the 350 x 350 drawing area inside its borders.
bool isNormal(const Placement& p) {
  const FrameExtents& e = p.extents;
  return e.top > e.bottom && p.frame.x == shown::kWindowX && p.frame.y == shown::kWindowY &&
         p.frame.width == shown::kWidth + e.left + e.right &&
         p.frame.height == shown::kHeight + e.top + e.bottom &&
         p.area.x == shown::kWindowX + e.left && p.area.y == shown::kWindowY + e.top &&
         p.area.width == shown::kWidth && p.area.height == shown::kHeight &&
         p.area.mapState == IsViewable;
}

TEST(Openbox, FrameAt100x100AroundA350x350DrawingArea) {
  Session session(startOpenbox());
  const Placement placement = placementWhen(session, isNormal);
  EXPECT_TRUE(isNormal(placement))
      << testing::PrintToString(placement) << "; "
      << shown::pinned("shown::kWindowX, shown::kWindowY, shown::kWidth, shown::kHeight");
  // What the manager writes in the title bar.
  EXPECT_EQ(session.window.textProperty("_NET_WM_VISIBLE_NAME").value_or("(none)"), shown::kTitle)
      << shown::pinned("shown::kTitle");
}

TEST(Openbox, MaximiseAndRestoreFillEachSize) {
  Session session(startOpenbox());
  // Text first, so that its place can be checked.
  ASSERT_NE(readOverlay(waitForOverlay(session.app, kDesktopStartTimeout)), OverlayText::none);
  // The frame covers the screen; the drawing area is what its borders leave.
  const int screenWidth = session.window.screenWidth();
  const int screenHeight = session.window.screenHeight();
  const auto isMaximised = [&](const Placement& p) {
    const FrameExtents& e = p.extents;
    return p.frame.x == 0 && p.frame.y == 0 && p.frame.width == screenWidth &&
           p.frame.height == screenHeight && p.area.width == screenWidth - e.left - e.right &&
           p.area.height == screenHeight - e.top - e.bottom;
  };
  const struct {
    bool maximised;
    std::function<bool(const Placement&)> isPlaced;
  } steps[] = {{true, isMaximised}, {false, isNormal}};

  for (const auto& step : steps) {
    session.window.setMaximised(step.maximised);
    const Placement placement = placementWhen(session, step.isPlaced);
    EXPECT_TRUE(step.isPlaced(placement)) << testing::PrintToString(placement);
    // The first frame after a resize uses the new size whether or not it is kept; later ones
    // show that it was.
    session.nextFrame();
    const Image image = session.nextImage();
    std::printf("%s: %d x %d\n", step.maximised ? "maximised" : "restored", image.width,
                image.height);
    EXPECT_EQ(image.width, placement.area.width);
    EXPECT_EQ(image.height, placement.area.height);
    expectSceneFills(image, session);
  }
}

// Minimised, the window is unmapped: no frames, but the timer ticks on. The sphere's pose, read
// from the frames just before minimising and just after restoring, must have advanced by most of
// the ticks that the time between them allows; had the ticks stopped, it would have advanced by
// a handful. Started after a second, so both frames show the sphere moving along its path
// (rolling down the upper platform, then falling through the trigger towards the floor).
TEST(Openbox, MinimisedWindowDrawsNothingWhileTheWorldGoesOn) {
  Session session(startOpenbox());
  ASSERT_TRUE(session.app.waitForFrames(60, kDesktopStartTimeout));
  const Image before = session.nextImage();
  const std::int64_t beforeAt = session.app.frameTimes().back();

  session.window.iconify();
  ASSERT_TRUE(waitUntil([&] { return session.app.geometry().mapState != IsViewable; },
                        kDesktopStartTimeout));
  const std::int64_t iconifiedAt = monotonicNs();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::int64_t restoredAt = monotonicNs();
  session.window.activate();
  ASSERT_TRUE(waitUntil([&] { return session.app.geometry().mapState == IsViewable; },
                        kDesktopStartTimeout));
  ASSERT_TRUE(session.nextFrame());
  const Image after = session.app.grab();
  const auto frames = session.app.frameTimes();
  const std::int64_t afterAt = frames.back();

  const auto whileMinimised = std::count_if(frames.begin(), frames.end(), [&](std::int64_t t) {
    return t > iconifiedAt && t < restoredAt;
  });
  const auto firstAfter =
      *std::find_if(frames.begin(), frames.end(), [&](std::int64_t t) { return t >= restoredAt; });
  const std::vector<btVector3> path = spherePath(session.ticksPossible());
  const SphereMatch from = matchSphere(before, path);
  const SphereMatch to = matchSphere(after, path);
  const double ticksAllowed = secondsBetween(beforeAt, afterAt) / kTickPeriodSeconds;
  std::printf(
      "minimised %.2f s: %ld frames; first frame %.3f s after the restore request; sphere at "
      "tick %d before, %d after (%.1f and %.1f px off its path), %.0f ticks' time apart\n",
      secondsBetween(iconifiedAt, restoredAt), static_cast<long>(whileMinimised),
      secondsBetween(restoredAt, firstAfter), from.pose, to.pose, from.distance, to.distance,
      ticksAllowed);
  // At most one frame already under way when the program learnt of the unmap.
  EXPECT_LE(whileMinimised, 1);
  ASSERT_LE(from.distance, sphereTolerance(before));
  ASSERT_LE(to.distance, sphereTolerance(after));
  // Half: the ticks run late on a loaded machine. Two ticks of slack on the other side for
  // the pose matching.
  EXPECT_GE(to.pose - from.pose, ticksAllowed / 2);
  EXPECT_LE(to.pose - from.pose, ticksAllowed + 2);
}

struct DesktopCase {
  const char* name;
  StartDesktop start;
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class OnDesktop : public testing::TestWithParam<DesktopCase> {};

// The window appears in the manager's frame and draws a frame per tick: over three seconds,
// after half a second to settle, at least half the tick rate (a loaded machine runs the ticks
// late) and at most the tick rate plus a frame at each end. Its own pixels, read from the X
// server it draws to, show the scene.
TEST_P(OnDesktop, WindowDrawsTheSceneAtTheTickRate) {
  Session session(GetParam().start());
  const Geometry frame = session.window.frame();
  EXPECT_EQ(frame.mapState, IsViewable);

  std::this_thread::sleep_for(milliseconds(500));
  const std::int64_t from = monotonicNs();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::int64_t to = monotonicNs();
  const auto frames = session.app.frameTimes();
  const auto counted = std::count_if(frames.begin(), frames.end(),
                                     [&](std::int64_t t) { return t >= from && t < to; });
  const double seconds = secondsBetween(from, to);
  const double rate = static_cast<double>(counted) / seconds;
  std::printf("%s: %ld frames in %.2f s, %.1f frames/s\n", GetParam().name,
              static_cast<long>(counted), seconds, rate);
  EXPECT_GE(rate, 0.5 / kTickPeriodSeconds);
  EXPECT_LE(static_cast<double>(counted), seconds / kTickPeriodSeconds + 2);

  // Before any text the overlay is empty.
  // Text first, so that its place can be checked.
  ASSERT_NE(readOverlay(waitForOverlay(session.app, kDesktopStartTimeout)), OverlayText::none);
  const Image image = session.nextImage();
  EXPECT_EQ(image.width, shown::kWidth) << shown::pinned("shown::kWidth");
  EXPECT_EQ(image.height, shown::kHeight) << shown::pinned("shown::kHeight");
  expectSceneFills(image, session);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnDesktop,
                         testing::Values(DesktopCase{"openbox", startOpenbox},
                                         DesktopCase{"weston", startWeston}),
                         [](const testing::TestParamInfo<DesktopCase>& info) {
                           return std::string(info.param.name);
                         });

// Weston's X display beside an entry in /tmp/.X11-unix that it cannot remove, at the number it
// would choose: to a user other than root, a socket another user's X server left when it died;
// here a directory, which no one can unlink. X servers skip such a number, and so must Weston's
// start, or every start fails until someone removes the entry.
TEST(Weston, StartsBesideALeftoverSocketItCannotRemove) {
  std::string number;
  std::string leftover;
  // The number Weston chooses is free again once that Weston's Xwayland, which outlives it
  // briefly, has ended. Another server may take it before the entry is made, or before no
  // server answers there; then the next try learns the next one.
  for (int attempt = 0; attempt < 5 && leftover.empty(); ++attempt) {
    const std::string display = WestonDesktop().displayName();
    const bool answered = !waitUntil(
        [&] {
          Display* x = XOpenDisplay(display.c_str());
          if (x != nullptr) XCloseDisplay(x);
          return x == nullptr;
        },
        kDesktopStartTimeout);
    if (answered) continue;
    number = display.substr(1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    if (mkdir(path.c_str(), 0700) == 0) leftover = path;
  }
  ASSERT_FALSE(leftover.empty()) << "every number Weston chose was taken before it could be used";
  const struct Removed {
    const std::string& path;
    ~Removed() { rmdir(path.c_str()); }
  } removed{leftover};
  const WestonDesktop weston;
  EXPECT_NE(weston.displayName(), ":" + number);
}

// openbox's default title layout (NLIMC) ends with the close button: the rightmost of the small
// windows in the title bar, above the drawing area.
void clickCloseButton(Session& session) {
  const Geometry area = session.app.geometry();
  std::optional<Geometry> button;
  for (const Geometry& part : session.window.decorations()) {
    const bool isButton = part.y + part.height <= area.y && part.width > 4 && part.width < 30 &&
                          part.height > 4 && part.height < 30;
    if (isButton && (!button || part.x > button->x)) button = part;
  }
  if (!button) {
    ADD_FAILURE() << "no buttons in the title bar";
    return;
  }
  session.window.click(button->x + button->width / 2, button->y + button->height / 2);
}

// Every way a user closes the window ends the program with status 0 and nothing on stderr.
struct CloseCase {
  const char* name;
  StartDesktop start;
  std::function<void(Session&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Closing : public testing::TestWithParam<CloseCase> {};

TEST_P(Closing, EndsWithStatusZeroAndNoOutput) {
  Session session(GetParam().start());
  GetParam().close(session);
  const Exit exit = session.app.waitForExit(kExitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
  std::printf("%s: %s\n", GetParam().name, exit.describe().c_str());
  EXPECT_EQ(session.app.standardOutput(), "");
  EXPECT_EQ(session.app.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, Closing,
    testing::Values(
        // wmctrl -c and taskbars.
        CloseCase{"openbox_NetCloseWindow", startOpenbox,
                  [](Session& s) { s.window.closeThroughManager(); }},
        // openbox's default key binding, to the focused window.
        CloseCase{"openbox_AltF4", startOpenbox,
                  [](Session& s) {
                    s.window.activate();
                    s.window.pressKeys({XK_Alt_L, XK_F4});
                  }},
        CloseCase{"openbox_CloseButton", startOpenbox, clickCloseButton},
        // What Weston's title bar close button sends; its window manager ignores
        // _NET_CLOSE_WINDOW, and pointer events would crash Xwayland 22 on the headless backend.
        CloseCase{"weston_DeleteWindow", startWeston, [](Session& s) { s.app.requestClose(); }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
