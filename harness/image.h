// Window pixels as the tests and tools read them back: the one image type.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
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
inline std::string toString(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         ")";
}

// Writes image to path as a binary PPM, which ImageMagick and the page's tests read; false if
// the file could not be written.
inline bool writePpm(const std::string& path, const Image& image) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", image.width, image.height);
  for (const std::uint32_t pixel : image.pixels) {
    for (const int channel : channels(pixel)) std::fputc(channel, out);
  }
  return std::fclose(out) == 0;
}
