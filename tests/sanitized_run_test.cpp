// The sanitize build's program on a private X server through every kind of contact change, then
// closed: status 0 and nothing on its standard error, where any sanitizer report would go.
#include <gtest/gtest.h>

#include "app_process.h"
#include "private_display.h"
#include "scene_run.h"

namespace {

// The scene's first kSceneTicks ticks hold every kind of contact change, the sphere's trips
// into and out of the trigger among them. A frame follows each tick (the first follows main's
// own), so a program that has drawn that many frames has run at least that many ticks. Their
// 8 s of ticks are allowed 60 s: sanitized code on a loaded machine ticks slower.
constexpr milliseconds kSceneTicksDrawn{60000};

TEST(SanitizedRun, PastEveryContactChangeThenClosedEndsCleanly) {
  const PrivateDisplay display;
  AppProcess app = AppProcess::ofThisBuild(display.name());
  ASSERT_TRUE(app.waitForWindow(kWindowTimeout)) << app.standardError();
  EXPECT_TRUE(app.waitForFrames(kSceneTicks, kSceneTicksDrawn))
      << app.frameTimes().size() << " frames drawn";
  app.requestClose();
  const Exit exit = app.waitForExit(kExitTimeout);
  // A report ends the program with the sanitizers' own status, 23.
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
  EXPECT_EQ(app.standardError(), "");
}

}  // namespace
