// Scene frames for the GL tests: the window, the scene fixture and the frame as the window shows
// it.
#pragma once

#include <GL/freeglut.h>
#include <LinearMath/btVector3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "gl_window.h"
#include "image.h"
#include "physics.h"
#include "render.h"
#include "scene_image.h"
#include "scene_run.h"
#include "shell.h"
#include "shown_scene.h"

// One window per process, for all tests of the binary.
class GlWindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { window_ = std::make_unique<GlWindow>(); }
  void TearDown() override { window_.reset(); }

 private:
  std::unique_ptr<GlWindow> window_;
};

inline ::testing::Environment* const glWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlWindowEnvironment);

// Runs freeglut's event handling until done() holds; false if it does not within 5 s.
inline bool pumpEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline bool windowHasSize(int w, int h) {
  return glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h;
}

// The program's state right after its own first tick, with its callbacks registered in the
// same order; the window is brought back to its size at start if an earlier test in this process
// resized it.
class SceneFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winW = shown::kWidth;
    winH = shown::kHeight;
    startAsMain();
    if (!windowHasSize(shown::kWidth, shown::kHeight)) {
      glutReshapeWindow(shown::kWidth, shown::kHeight);
      ASSERT_TRUE(pumpEventsUntil(
          [] { return windowHasSize(shown::kWidth, shown::kHeight) && winW == shown::kWidth; }));
    }
  }
  // Events are pumped only while a scene exists, so a stale display callback never runs.
  void TearDown() override { endScene(); }
};

// What the window shows, read from the X server after the swap: on Mesa's llvmpipe under
// Xvfb a glReadPixels of GL_FRONT returns black, and the back buffer only happens to keep
// the frame because that swap copies.
Image currentFrame();

// A frame's pixel at GL window coordinates: origin at the lower-left corner, as gluProject
// gives them.
inline Rgb pixelAt(const Image& frame, int x, int y) {
  return channels(frame.at(x, frame.height - 1 - y));
}

// Asks for a repaint of the current window, as the window system does after it was covered.
void sendExpose();

// The pixel, in GL window coordinates, where a point of the world lands in a frame of view.
struct WindowPixel {
  int x;
  int y;
};

inline WindowPixel pixelOf(const WindowPoint& p) {
  return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

inline WindowPixel project(const View& view, const btVector3& point) {
  return pixelOf(projectPoint(view, point));
}

// Lit colour of a diffuse material under the scene's light: the default global ambient 0.2
// times the default material ambient 0.2 gives 0.04 in every channel, plus the diffuse
// reflectance times one factor in [0, 1] (light 0 is white, there is no specular).
constexpr double ambientTerm = 0.04;

// True if c is that lit colour for some factor of at least 0.2 (the surface faces the light),
// each channel within 6 of 255 of the fit; the factor comes from the channel with the
// largest reflectance, where rounding matters least.
inline bool isLitMaterial(const Rgb& c, const float* diffuse) {
  int strongest = 0;
  for (int i = 1; i < 3; ++i) {
    if (diffuse[i] > diffuse[strongest]) strongest = i;
  }
  const double factor = (c[strongest] / 255.0 - ambientTerm) / diffuse[strongest];
  if (factor < 0.2) return false;
  for (int i = 0; i < 3; ++i) {
    const double expected = 255 * (ambientTerm + diffuse[i] * factor);
    if (std::abs(c[i] - expected) > 6) return false;
  }
  return true;
}

// Exact: the clear colour needs no rounding in an 8-bit channel.
inline bool isClearColour(const Rgb& c) { return c == channels(shown::kClearPixel); }
