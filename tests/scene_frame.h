// Scene frames for the GL tests: the window, the scene fixture, the view and pixel read-back.
#pragma once

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <LinearMath/btVector3.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gl_window.h"
#include "physics.h"
#include "render.h"
#include "shell.h"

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
// same order; the window is brought back to 350 x 350 if an earlier test in this process
// resized it.
class SceneFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winW = 350;
    winH = 350;
    outputText.clear();
    glutDisplayFunc(draw);
    initPhysics();
    stepScene();
    glutReshapeFunc(resize);
    if (!windowHasSize(350, 350)) {
      glutReshapeWindow(350, 350);
      ASSERT_TRUE(pumpEventsUntil([] { return windowHasSize(350, 350) && winW == 350; }));
    }
  }
  // Events are pumped only while a scene exists, so a stale display callback never runs.
  void TearDown() override {
    cleanUp();
    pairsLastUpdate.clear();
  }
};

using Rgb = std::array<int, 3>;

// What the window shows, read from the X server after the swap: on Mesa's llvmpipe under
// Xvfb a glReadPixels of GL_FRONT returns black, and the back buffer only happens to keep
// the frame because that swap copies.
class Frame {
 public:
  // Reads the whole window as it is now.
  Frame();

  int width() const { return width_; }
  int height() const { return height_; }
  // GL window coordinates: origin at the lower-left corner, as gluProject gives them.
  const Rgb& at(int x, int y) const {
    return pixels_[static_cast<size_t>(height_ - 1 - y) * width_ + x];
  }

 private:
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

// Asks for a repaint of the current window, as the window system does after it was covered.
void sendExpose();

// The matrices and viewport of a scene frame in a w x h window, rebuilt from the program's
// camera rather than read from the frame.
struct View {
  std::array<double, 16> modelview;
  std::array<double, 16> projection;
  std::array<int, 4> viewport;
};

inline View sceneView(int w, int h) {
  View view{};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(camera.fovY, static_cast<double>(w) / h, camera.zNear, camera.zFar);
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection.data());
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.centre[0], camera.centre[1],
            camera.centre[2], camera.up[0], camera.up[1], camera.up[2]);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview.data());
  glPopMatrix();
  view.viewport = {0, 0, w, h};
  return view;
}

struct WindowPoint {
  int x;
  int y;
};

inline WindowPoint project(const View& view, const btVector3& point) {
  double x = 0, y = 0, z = 0;
  gluProject(point.x(), point.y(), point.z(), view.modelview.data(), view.projection.data(),
             view.viewport.data(), &x, &y, &z);
  return {static_cast<int>(x), static_cast<int>(y)};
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

inline bool isClearColour(const Rgb& c) {
  // glClearColor 0.2 is 51 of 255 in an 8-bit channel.
  for (int channel : c) {
    if (std::abs(channel - 51) > 1) return false;
  }
  return true;
}

inline std::string toString(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         ")";
}
