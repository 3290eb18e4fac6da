// close-window: asks a top-level window to close the way a window manager's close button
// does. Usage: close-window [title], the program's own title unless given.
#include <cstdio>

#include "shell.h"
#include "x_window.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [WINDOW-TITLE]\n", argv[0]);
    return 2;
  }
  const char* title = argc == 2 ? argv[1] : windowTitle;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close-window: cannot open display\n");
    return 1;
  }
  const Window window = findWindowByTitle(display, DefaultRootWindow(display), title);
  if (window == 0) {
    std::fprintf(stderr, "close-window: no window named \"%s\"\n", title);
    XCloseDisplay(display);
    return 1;
  }
  requestWindowClose(display, window);
  XCloseDisplay(display);
  return 0;
}
