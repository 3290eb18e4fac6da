// Faults around the real program's window: no display, a vanishing X server, a connection lost
// on a write, a storm of repaint requests and a window shrunk to one pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

#include "launchers.h"
#include "physics.h"
#include "scene_image.h"
#include "shown_scene.h"
#include "x_relay.h"

namespace {

TEST(Faults, NoReachableDisplayEndsWithToolkitError) {
  AppProcess app = AppProcess::ofThisBuild(":987654");
  const Exit exit = app.waitForExit(kExitTimeout);
  EXPECT_TRUE(exit.exitedWith(1)) << exit.describe();
  EXPECT_NE(app.standardError().find("failed to open display ':987654'"), std::string::npos)
      << app.standardError();
}

// The toolkit leaves a broken connection to Xlib's default handler, which reports it and exits;
// the program must not hang on the dead server. Here the server itself goes: the end of its
// connection shows to every poll of the socket, freeglut's wait for events and the one xcb makes
// before each write alike, so a read, not a write, meets the loss, and whether SIGPIPE is ignored
// never matters (in XServerConnectionLostOnAWriteEndsWithXlibsReport below a write meets it). The
// handler words its report by what it can tell: "broken" when the last read or write failed with
// EPIPE or nothing is left to read, a fatal I/O error on the server otherwise (the server's last
// event still unread as it hung up). Which one comes depends on timing alone.
TEST(Faults, XServerKilledWhileRunningEndsTheProcess) {
  LaunchedApp run;
  AppProcess& app = run.app;
  app.disconnect();
  run.display.stop();
  const Exit exit = app.waitForExit(milliseconds(2000));
  std::printf("after the X server was stopped: %s\n", exit.describe().c_str());
  EXPECT_TRUE(exit.exitedWith(1)) << exit.describe();
  const std::string error = app.standardError();
  const bool broken =
      error.find("X connection to " + run.display.name() + " broken") != std::string::npos;
  const bool fatalIo =
      error.find("XIO:  fatal IO error") != std::string::npos &&
      error.find("on X server \"" + run.display.name() + "\"") != std::string::npos;
  EXPECT_TRUE(broken || fatalIo) << error;
}

// The program ignores SIGPIPE so that a request written to a lost connection fails with EPIPE,
// which Xlib's default handler reports as a broken connection before it exits with status 1;
// else the write would kill it by SIGPIPE, with no word of what went wrong. The program reaches
// its server through a relay that cuts its requests between two frames: nothing it reads tells
// it so, and its next request, at the latest its next frame's, meets the cut socket.
TEST(Faults, XServerConnectionLostOnAWriteEndsWithXlibsReport) {
  PrivateDisplay display;
  XRelay relay(display.name());
  AppProcess app = AppProcess::ofThisBuild(relay.name());
  ASSERT_TRUE(app.waitForFrames(1, kWindowTimeout))
      << "no frame from the program on " << relay.name() << ", relayed to " << display.name()
      << ": " << app.standardError();
  // This process's own connection runs through the relay too: closed, it leaves the program's
  // the only one to cut.
  app.disconnect();
  ASSERT_TRUE(app.waitForNextFrame(kWindowTimeout)) << app.standardError();
  relay.cutRequests();
  const Exit exit = app.waitForExit(kExitTimeout);
  std::printf("after the relay cut the program's requests: %s\n", exit.describe().c_str());
  EXPECT_TRUE(exit.exitedWith(1))
      << "expected status 1 from Xlib's I/O error handler, once a write failed with EPIPE; got "
      << exit.describe()
      << (exit.kind == Exit::Kind::signalled && exit.value == SIGPIPE
              ? ": the write raised SIGPIPE, which the program must ignore"
              : "");
  const std::string broken =
      "X connection to " + relay.name() + " broken (explicit kill or server shutdown)";
  EXPECT_NE(app.standardError().find(broken), std::string::npos)
      << "expected Xlib's report of a write that failed with EPIPE, \"" << broken
      << "\"; standard error: " << app.standardError();
}

// Simulated time at which the first text can appear at the earliest. The sphere starts
// resting on the upper end of the higher platform, which slopes at 20.04 degrees (its half-turn
// is about an axis 10.02 degrees off x); the first event is its leaving that platform, once its
// centre has passed the platform's low end. Even sliding without friction it accelerates along
// the slope at no more than g sin(theta), so it needs at least sqrt(2 L / (g sin(theta))), L the
// distance along the slope.
double earliestFirstEventSeconds() {
  const shown::Box& platform = shown::kSecondPlatform;
  const double theta = 2 * std::atan2(-platform.rotation[1], platform.rotation[0]);
  const float* sphere = shown::kSphereStart;
  const double alongSlope = (sphere[0] - platform.centre[0]) * std::cos(theta) -
                            (sphere[1] - platform.centre[1]) * std::sin(theta);
  const double distance = platform.size[0] / 2 - alongSlope;
  return std::sqrt(2 * distance / (-shown::kGravity[1] * std::sin(theta)));
}

// Repaints that the window system asks for draw frames but never step the world. Ticks come
// at most once per 16 ms and each adds 0.016 s of simulated time, the first (before the loop)
// at start-up; so at wall time t after launch the world has run at most t + 0.016 s. The
// first text therefore cannot show before earliestFirstEventSeconds() - 0.016 s of wall time,
// however many frames are drawn. Were a frame to step the world, the storm's frames, many
// more than the ticks, would bring the event on far earlier.
TEST(Faults, RepaintStormDrawsFramesWithoutSteppingTheWorld) {
  const std::int64_t launchedAt = monotonicNs();
  LaunchedApp run;
  AppProcess& app = run.app;

  std::int64_t textAt = 0;
  const auto checkText = [&] {
    const Image image = app.grab();
    if (textAt == 0 && !image.empty() && readOverlay(image) != OverlayText::none) {
      textAt = monotonicNs();
    }
    return textAt != 0;
  };
  const std::int64_t stormFrom = monotonicNs();
  for (int i = 0; i < 1000; ++i) {
    app.sendExpose();
    // A pause lets the toolkit draw between requests instead of folding them into one.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (i % 50 == 0) checkText();
  }
  const std::int64_t stormTo = monotonicNs();
  ASSERT_TRUE(waitUntil(checkText, kContactEventTimeout)) << overlayAsDesigned();

  const auto frames = app.frameTimes();
  const auto stormFrames = std::count_if(
      frames.begin(), frames.end(), [&](std::int64_t t) { return t >= stormFrom && t <= stormTo; });
  const double stormSeconds = secondsBetween(stormFrom, stormTo);
  const double tick = shown::kTickPeriodSeconds;
  const double maxTicks = stormSeconds / tick + 1;
  const double textSeconds = secondsBetween(launchedAt, textAt);
  const double earliest = earliestFirstEventSeconds() - tick;
  std::printf(
      "storm: %ld frames in %.3f s (at most %.0f ticks); first text at %.3f s, "
      "earliest possible %.3f s\n",
      static_cast<long>(stormFrames), stormSeconds, maxTicks, textSeconds, earliest);
  EXPECT_GT(stormFrames, maxTicks);
  EXPECT_GE(textSeconds, earliest)
      << "the first text came before the sphere, rolling or sliding from its start, could have "
         "left the platform: "
      << shown::predicted(
             "set down at rest on the second platform's upper end, the sphere needs at least "
             "sqrt(2 L / (g sin(theta))) of simulated time to pass its low end, the first contact "
             "change, and the world runs at most one tick ahead of the wall clock",
             "shown::kSphereStart, shown::kSecondPlatform, shown::kGravity, "
             "shown::kTickPeriodSeconds");
}

// A window shrunk to a single pixel keeps drawing, and when restored its frames fill it again.
TEST(Faults, WindowShrunkToOnePixelAndBackKeepsRunning) {
  LaunchedApp run;
  AppProcess& app = run.app;
  const auto framesSoFar = [&] { return app.frameTimes().size(); };

  app.resize(1, 1);
  ASSERT_TRUE(waitUntil([&] { return app.geometry().width == 1; }, kWindowTimeout));
  EXPECT_TRUE(app.waitForFrames(framesSoFar() + 10, kWindowTimeout));

  app.resize(shown::kWidth, shown::kHeight);
  ASSERT_TRUE(waitUntil([&] { return app.geometry().width == shown::kWidth; }, kWindowTimeout));
  ASSERT_TRUE(app.waitForFrames(framesSoFar() + 3, kWindowTimeout));
  const Image image = app.grab();
  ASSERT_EQ(image.width, shown::kWidth);
  const auto floor = floorPixels(shown::kWidth, shown::kHeight);
  ASSERT_FALSE(floor.empty());
  for (const auto& [x, y] : floor) {
    EXPECT_NE(image.at(x, y), kClearColour)
        << "floor at " << x << ", " << y << "; " << shown::pinned("shown::kFloor, shown::kCamera");
  }

  EXPECT_TRUE(app.running());
  app.requestClose();
  const Exit exit = app.waitForExit(kExitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
}

}  // namespace
