// Opens the program's window on a private X server.
#include "gl_window.h"

#include <GL/freeglut.h>

#include "shell.h"

GlWindow::GlWindow() {
  display_.exportToEnvironment();
  int argc = 1;
  char name[] = "reviza1_test";
  char* argv[] = {name, nullptr};
  initWindow(&argc, argv);
}

GlWindow::~GlWindow() { glutExit(); }
