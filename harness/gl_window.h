// The program's real window and GL state on a private X server, for in-process GL tests.
#pragma once

#include "private_display.h"

// Starts a private Xvfb, points DISPLAY at it and opens the window exactly as the program
// does (freeglut initialisation, window, global GL state). One per process: freeglut cannot
// be initialised twice.
class GlWindow {
 public:
  GlWindow();
  // Shuts freeglut down before the private server goes: anything that touches the dead
  // connection afterwards ends the process with status 1.
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

 private:
  PrivateDisplay display_;
};
