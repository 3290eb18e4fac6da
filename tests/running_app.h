// The real program started on its own X server, as the end-to-end and fault tests begin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_process.h"
#include "private_display.h"
#include "scene_image.h"

// Long enough for several contact events: the sphere needs about 1.5 s of simulated time to
// roll off its platform and more than twice that to reach the trigger, and a loaded machine
// runs the ticks slower than real time.
constexpr milliseconds kEventTimeout{20000};

// The program on a private server with its window up and its first frame drawn; a failure to
// get there fails the test and leaves the rest of it to fail on its own.
struct RunningApp {
  explicit RunningApp(const std::vector<std::string>& args = {}) : app(display.name(), args) {
    EXPECT_TRUE(app.waitForWindow(kStartTimeout));
    EXPECT_TRUE(app.waitForFrames(1, kStartTimeout));
  }
  // Waits for a frame drawn after this call.
  bool nextFrame() { return app.waitForNextFrame(kStartTimeout); }

  PrivateDisplay display;
  AppProcess app;
};
