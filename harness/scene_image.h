// What the program's frames show, read from their pixels: the clear colour, the overlay line,
// and where the camera puts points of the world.
#pragma once

#include <LinearMath/btVector3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image.h"
#include "shown_scene.h"
#include "wait.h"
#include "window_projection.h"

class AppProcess;

// The clear colour as a pixel.
inline constexpr std::uint32_t kClearColour = shown::kClearPixel;

// The overlay line's white pixels, as offsets from the left end of its baseline, which lies
// one tenth of the image's width and height in from its upper-left corner (the overlay grid
// covers a viewport that fills the window). Nothing else in the scene is pure white.
std::vector<std::pair<int, int>> overlayPixels(const Image& image);

// Which of the program's overlay lines the pixels show.
enum class OverlayText : std::uint8_t { none, separation, collisionWithTrigger };
OverlayText readOverlay(const Image& image);

// Grabs the program's frames until the overlay shows text (that text, if one is given) or the
// time runs out; the last grab, empty if none could be read.
Image waitForOverlay(AppProcess& app, milliseconds timeout,
                     std::optional<OverlayText> text = std::nullopt);

// Why a wait for the overlay's text in the real program can come to nothing in a changed scene.
inline std::string overlayAsDesigned() {
  return shown::predicted(
      "the overlay shows the contact events' texts one tenth in from the drawing area's top-left "
      "corner: Separation once the sphere has rolled off the higher platform, Collision with "
      "trigger as it falls into the trigger box",
      "shown::kTextRasterX, shown::kTextRasterY, shown::kSeparationText, "
      "shown::kTriggerCollisionText, shown::kSphereStart, shown::kSecondPlatform, shown::kTrigger");
}

// The matrices and viewport of a scene frame in a width x height window, built by GLU from the
// camera as it must be (shown::kCamera) rather than read from a frame or the program. GLU builds
// them on GL's matrix stacks: those of the current context if there is one (left as they were),
// else of a surfaceless one made for the purpose.
View sceneView(int width, int height);

// The image pixel (column, row from the top) that holds a window point.
std::pair<int, int> imagePixel(const WindowPoint& point, int imageHeight);

// A point of an image: fractional column and row from its upper-left corner.
struct ImagePoint {
  double column;
  double row;
};

// The sphere's pixels in an image: how many, and their centroid (meaningless for none). The
// sphere is the only blue surface (diffuse 0.06, 0.29, 0.65, more green than red): where the
// light reaches it by a fifth or more its blue channel exceeds its red by at least
// 0.2 * 0.59 * 255 = 30, and its green lies between the two. Unlike the floor, the platforms,
// the green lines, the white text and the grey clear colour.
struct SpherePixels {
  int count = 0;
  ImagePoint centroid{0, 0};
};
SpherePixels spherePixels(const Image& image);

// The pose of a path of sphere centres that, projected with the camera at the image's size,
// lies nearest the sphere's pixels: its index in the path and how many pixels its projection
// lies from their centroid, beside the pixels themselves. Fewer than 20 pixels place the sphere
// too roughly to match any pose.
struct SphereMatch {
  SpherePixels pixels;
  int pose = -1;
  double distance = std::numeric_limits<double>::infinity();
};
SphereMatch matchSphere(const Image& image, const std::vector<btVector3>& path);

// Pixels (column, row from the top) where points of the floor's top face land in a window of
// the given size filled by the camera, on a grid kept 0.3 inside the floor's edges
// and one pixel inside the window's. The floor, or a solid or line in front of it, covers
// each, so none of them shows the clear colour.
std::vector<std::pair<int, int>> floorPixels(int width, int height);
