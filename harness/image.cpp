// Reads window pixels from the X server.
#include "image.h"

#include <X11/Xutil.h>

// Copies an X drawable's pixels into an Image, keeping only the colour bits of each, and puts a
// colour into text form.
std::string toString(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         ")";
}

Image readImage(Display* display, Drawable drawable, int width, int height) {
  Image image;
  XImage* shot = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
  // A failed capture returns the image still empty, which empty() reports.
  if (shot == nullptr) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  // Xvfb's 24-bit TrueColor visual holds 0xRRGGBB per pixel.
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Row by row: in an image 4 wide, column 1 of row 2 is pixel 2 * 4 + 1 = 9.
      image.pixels[static_cast<size_t>(row) * width + column] =
          XGetPixel(shot, column, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(shot);
  return image;
}
