// first-frame: waits until a top-level window with the given title (the program's own unless
// given) has shown its first frame; status 1 if it has not within 10 s, or there is no such
// window. Usage: first-frame [title]
//
// A frame is known by its top row: every frame is cleared to the clear colour, and neither the
// scene at start nor the overlay reaches that row, while a window not yet drawn holds whatever
// the server gave it (black, or the root's pattern under it). A double-buffered frame arrives
// whole at its swap, so a top row of the clear colour means the whole first frame is there.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "titled_window.h"

namespace {

// The window is read while it may still be unmapped, and may vanish with its program; Xlib's
// default handler would end this tool for that, so errors leave an empty image instead.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

std::uint32_t clearPixel() {
  std::uint32_t pixel = 0;
  for (int channel = 0; channel < 3; ++channel) {
    pixel = pixel << 8 | static_cast<std::uint32_t>(std::lround(clearColour[channel] * 255));
  }
  return pixel;
}

bool topRowIsClear(Display* display, Window window, std::uint32_t clear) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  if (attributes.map_state != IsViewable) return false;
  const Image row = readImage(display, window, attributes.width, 1);
  if (row.empty()) return false;
  for (const std::uint32_t pixel : row.pixels) {
    if (pixel != clear) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  XSetErrorHandler(ignoreXError);
  return onTitledWindow(
      argc, argv, "first-frame", [](Display* display, Window window, const char* title) {
        if (window == 0) {
          std::fprintf(stderr, "first-frame: no window named \"%s\"\n", title);
          return 1;
        }
        // Polled often, so that a recording started on it misses little of the first frame's time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!topRowIsClear(display, window, clearPixel())) {
          if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "first-frame: \"%s\" showed no frame within 10 s\n", title);
            return 1;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
      });
}
