// reference-frame: draws the program's frame after TICKS ticks (main's first tick counted) with
// the program's own code in its real window on a private Xvfb, and writes it as a binary PPM.
// The timer never runs: the ticks are stepped here, so the frame is that tick's and no other.
// Usage: reference-frame TICKS OUTPUT.ppm
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

#include "gl_window.h"
#include "image.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"
#include "x_window.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-frame TICKS OUTPUT.ppm\n");
    return 2;
  }
  const int ticks = std::atoi(argv[1]);
  Image frame;
  {
    GlWindow window;
    startAsMain();
    for (int done = 1; done < ticks; ++done) stepScene();
    draw();
    // Read from the window as the server shows it, once the swap has reached it.
    glFinish();
    Display* display = glXGetCurrentDisplay();
    XSync(display, False);
    frame = readImage(display, glXGetCurrentDrawable(), winW, winH);
  }
  endScene();
  return writePpm(argv[2], frame) ? 0 : 1;
}
