// The real program started on its own X server, as the end-to-end and fault tests begin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_process.h"
#include "private_display.h"
#include "scene_image.h"

// The program on a private server with its window up and its first frame drawn; a failure to
// get there fails the test and leaves the rest of it to fail on its own.
struct RunningApp {
  explicit RunningApp(const std::vector<std::string>& args = {})
      : app(AppProcess::ofThisBuild(display.name(), args)) {
    EXPECT_TRUE(app.waitForWindow(kWindowTimeout));
    EXPECT_TRUE(app.waitForFrames(1, kWindowTimeout));
  }
  // Waits for a frame drawn after this call.
  bool nextFrame() { return app.waitForNextFrame(kWindowTimeout); }

  PrivateDisplay display;
  AppProcess app;
};
