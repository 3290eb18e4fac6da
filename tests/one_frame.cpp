// Draws exactly one frame of the program, as it looks after start-up, and exits: the subject
// of the GL call stream tests, run under a tracer.
#include "gl_window.h"
#include "render.h"
#include "scene_run.h"

int main() {
  {
    GlWindow window;
    startAsMain();
    draw();
  }
  endScene();
  return 0;
}
