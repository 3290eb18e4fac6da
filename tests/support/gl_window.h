// The program's real window and GL state on a private X server, for in-process GL tests.
#pragma once

#include "private_display.h"

// Starts a private Xvfb, points DISPLAY at it and opens the window exactly as the program
// does (freeglut initialisation, window, global GL state). One per process: freeglut cannot
// be initialised twice.
class GlWindow {
 public:
  GlWindow();

 private:
  PrivateDisplay display_;
};
