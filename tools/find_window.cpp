// find-window: prints the id of the first top-level window with the given title (the
// program's own unless given), as xwd -id takes it; status 1 if there is none.
// Usage: find-window [title]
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
    std::fprintf(stderr, "find-window: cannot open display\n");
    return 1;
  }
  const Window window = findWindowByTitle(display, DefaultRootWindow(display), title);
  XCloseDisplay(display);
  if (window == 0) return 1;
  std::printf("0x%lx\n", window);
  return 0;
}
