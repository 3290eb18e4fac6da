// The command line and window lookup that close-window and find-window share.
#pragma once

#include <cstdio>

#include "shell.h"
#include "x_window.h"

// Runs action(display, window, title) for the window titled as the command line says
// ([WINDOW-TITLE], the program's own title unless given) on the display DISPLAY names, window 0
// if there is none, and returns the action's status; 2 for a wrong command line, 1 when the
// display cannot be opened.
template <typename Action>
int onTitledWindow(int argc, char** argv, const char* tool, Action action) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [WINDOW-TITLE]\n", argv[0]);
    return 2;
  }
  const char* title = argc == 2 ? argv[1] : windowTitle;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open display\n", tool);
    return 1;
  }
  const int status =
      action(display, findWindowByTitle(display, DefaultRootWindow(display), title), title);
  XCloseDisplay(display);
  return status;
}
