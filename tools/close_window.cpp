// close-window: asks a top-level window to close the way a window manager's close button
// does. Usage: close-window "title"
#include <cstdio>

#include "x_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOW-TITLE\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close-window: cannot open display\n");
    return 1;
  }
  const Window window = findWindowByTitle(display, DefaultRootWindow(display), argv[1]);
  if (window == 0) {
    std::fprintf(stderr, "close-window: no window named \"%s\"\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  requestWindowClose(display, window);
  XCloseDisplay(display);
  return 0;
}
