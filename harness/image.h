// Window pixels read back from the X server: the one image type of the tests and tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Pixels as 0xRRGGBB, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int column, int row) const {
    return pixels[static_cast<size_t>(row) * width + column];
  }
  bool empty() const { return pixels.empty(); }
};

// A pixel's red, green and blue channels, 0 to 255.
using Rgb = std::array<int, 3>;
inline Rgb channels(std::uint32_t pixel) {
  return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}
std::string toString(const Rgb& c);

// The width x height pixels of an X drawable from its upper-left corner, as the server holds
// them; an empty image when they cannot be read (unmapped, gone). Xlib's own types are spelled
// out, so that its macros reach no file that includes this one.
struct _XDisplay;
Image readImage(_XDisplay* display, unsigned long drawable, int width, int height);
