// Draws exactly one frame of the program, as it looks after start-up, and exits: the subject
// of the GL call stream tests, run under a tracer.
#include <GL/freeglut.h>

#include "gl_window.h"
#include "physics.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"

int main() {
  {
    GlWindow window;
    glutDisplayFunc(draw);
    resetScene();
    stepScene();
    draw();
  }
  endScene();
  return 0;
}
