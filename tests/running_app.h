// The real program started on its own X server, as the end-to-end and fault tests begin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_process.h"
#include "private_display.h"
#include "scene_image.h"
#include "shown_scene.h"

// Why a wait for the overlay's text in the real program can come to nothing in a changed scene.
inline std::string overlayAsDesigned() {
  return shown::predicted(
      "the overlay shows the contact events' texts one tenth in from the drawing area's top-left "
      "corner: Separation once the sphere has rolled off the higher platform, Collision with "
      "trigger as it falls into the trigger box",
      "shown::kTextRasterX, shown::kTextRasterY, shown::kSeparationText, "
      "shown::kTriggerCollisionText, shown::kSphereStart, shown::kSecondPlatform, shown::kTrigger");
}

// The program on a private server with its window up and its first frame drawn; a failure to
// get there fails the test and leaves the rest of it to fail on its own.
struct RunningApp {
  explicit RunningApp(const std::vector<std::string>& args = {})
      : app(AppProcess::ofThisBuild(display.name(), args)) {
    EXPECT_TRUE(app.waitForWindow(kWindowTimeout))
        << "no window titled \"" << shown::kTitle << "\", " << shown::pinned("shown::kTitle");
    EXPECT_TRUE(app.waitForFrames(1, kWindowTimeout));
  }
  // Waits for a frame drawn after this call.
  bool nextFrame() { return app.waitForNextFrame(kWindowTimeout); }

  PrivateDisplay display;
  AppProcess app;
};
