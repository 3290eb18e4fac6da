// Reads the overlay from a frame's pixels and projects the world with GLU and the camera as it
// must be.
#include "scene_image.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app_process.h"

namespace {

// Glyph cells of the overlay's 9 x 15 font are 9 pixels wide.
constexpr int kGlyphWidth = shown::kGlyphAdvance;
// A line's cells from its text as written out, so that a changed text moves these bounds too.
constexpr int cellsWidth(const shown::TextBox& line) {
  return kGlyphWidth * static_cast<int>(std::char_traits<char>::length(line.text));
}
constexpr int kSeparationWidth = cellsWidth(shown::kSeparationText);
constexpr int kTriggerCollisionWidth = cellsWidth(shown::kTriggerCollisionText);

// A desktop GL context of Mesa's surfaceless EGL platform, current while it lives: a test
// that only reads another process's window has none of its own, and needs no X server for it.
class SurfacelessContext {
 public:
  SurfacelessContext()
      : display_(
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)) {
    if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) != EGL_TRUE) {
      throw std::runtime_error("no surfaceless EGL display");
    }
    context_ = eglBindAPI(EGL_OPENGL_API) == EGL_TRUE
                   ? eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr)
                   : EGL_NO_CONTEXT;
    if (context_ == EGL_NO_CONTEXT ||
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      eglTerminate(display_);
      throw std::runtime_error("no surfaceless GL context");
    }
  }
  ~SurfacelessContext() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  SurfacelessContext(const SurfacelessContext&) = delete;
  SurfacelessContext& operator=(const SurfacelessContext&) = delete;

 private:
  EGLDisplay display_;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::vector<std::pair<int, int>> overlayPixels(const Image& image) {
  // The glyph cells reach 12 pixels above the baseline and 3 below; the trigger's line is the
  // longer one. A small margin on every side.
  constexpr int kLeft = -2, kRight = kTriggerCollisionWidth + 2, kTop = -15, kBottom = 5;
  std::vector<std::pair<int, int>> white;
  const int baseX = image.width / 10;
  const int baseY = image.height / 10;
  for (int dy = kTop; dy <= kBottom; ++dy) {
    for (int dx = kLeft; dx <= kRight; ++dx) {
      const int x = baseX + dx;
      const int y = baseY + dy;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      if (image.at(x, y) == 0xFFFFFF) white.emplace_back(dx, dy);
    }
  }
  return white;
}

OverlayText readOverlay(const Image& image) {
  const auto white = overlayPixels(image);
  if (white.empty()) return OverlayText::none;
  // Pairs compare by their column offset first.
  const int rightmost = std::max_element(white.begin(), white.end())->first;
  // Anything past the shorter line's width plus a glyph of slack is the longer line.
  return rightmost >= kSeparationWidth + kGlyphWidth ? OverlayText::collisionWithTrigger
                                                     : OverlayText::separation;
}

Image waitForOverlay(AppProcess& app, milliseconds timeout, std::optional<OverlayText> text) {
  Image image;
  waitUntil(
      [&] {
        image = app.grab();
        if (image.empty()) return false;
        const OverlayText shown = readOverlay(image);
        return text.has_value() ? shown == *text : shown != OverlayText::none;
      },
      timeout);
  return image;
}

View sceneView(int width, int height) {
  std::optional<SurfacelessContext> own;
  if (glXGetCurrentContext() == nullptr) own.emplace();
  View view{};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const shown::Camera& camera = shown::kCamera;
  gluPerspective(camera.fovY, static_cast<double>(width) / height, camera.zNear, camera.zFar);
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection.data());
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.centre[0], camera.centre[1],
            camera.centre[2], camera.up[0], camera.up[1], camera.up[2]);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview.data());
  glPopMatrix();
  view.viewport = {0, 0, width, height};
  return view;
}

std::pair<int, int> imagePixel(const WindowPoint& point, int imageHeight) {
  return {static_cast<int>(std::floor(point.x)),
          static_cast<int>(std::floor(imageHeight - point.y))};
}

std::vector<std::pair<int, int>> floorPixels(int width, int height) {
  const View view = sceneView(width, height);
  std::vector<std::pair<int, int>> pixels;
  const float* size = shown::kFloor.size;
  const double halfW = size[0] / 2 - 0.3, halfD = size[2] / 2 - 0.3;
  // Whole steps of 0.5 from one side of the grid, counted so that no rounding adds or drops one.
  const int stepsW = static_cast<int>(2 * halfW / 0.5), stepsD = static_cast<int>(2 * halfD / 0.5);
  for (int i = 0; i <= stepsW; ++i) {
    for (int k = 0; k <= stepsD; ++k) {
      const btScalar x = static_cast<btScalar>(0.5 * i - halfW);
      const btScalar z = static_cast<btScalar>(0.5 * k - halfD);
      const auto [column, row] = imagePixel(projectPoint(view, {x, size[1] / 2, z}), height);
      if (column >= 1 && column < width - 1 && row >= 1 && row < height - 1) {
        pixels.emplace_back(column, row);
      }
    }
  }
  return pixels;
}

SpherePixels spherePixels(const Image& image) {
  SpherePixels sphere;
  double columns = 0, rows = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto [red, green, blue] = channels(image.at(x, y));
      if (blue - red < 30 || blue <= green || green <= red) continue;
      columns += x + 0.5;
      rows += y + 0.5;
      ++sphere.count;
    }
  }
  if (sphere.count > 0) sphere.centroid = {columns / sphere.count, rows / sphere.count};
  return sphere;
}

SphereMatch matchSphere(const Image& image, const std::vector<btVector3>& path) {
  SphereMatch best{spherePixels(image)};
  if (best.pixels.count < 20) return best;
  const ImagePoint& seen = best.pixels.centroid;
  const View view = sceneView(image.width, image.height);
  for (size_t pose = 0; pose < path.size(); ++pose) {
    const WindowPoint projected = projectPoint(view, path[pose]);
    // Window coordinates count rows from the bottom, the image from the top.
    const double distance =
        std::hypot(projected.x - seen.column, image.height - projected.y - seen.row);
    if (distance < best.distance) {
      best.pose = static_cast<int>(pose);
      best.distance = distance;
    }
  }
  return best;
}
