// reference-frame: draws the program's frame after TICKS ticks (main's first tick counted) with
// the program's own code in its real window on a private Xvfb, and writes it as a binary PPM,
// for the page's frames of the same ticks to be compared with.
// The timer never runs: the ticks are stepped here, so the frame is that tick's and no other.
// Usage: reference-frame TICKS OUTPUT.ppm
#include <cstdio>
#include <cstdlib>

#include "gl_window.h"
#include "render.h"
#include "scene_run.h"
#include "tick_frame.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-frame TICKS OUTPUT.ppm\n");
    return 2;
  }
  Image frame;
  {
    GlWindow window;
    startAtTick(std::atoi(argv[1]));
    draw();
    frame = shownFrame();
  }
  endScene();
  return writePpm(argv[2], frame) ? 0 : 1;
}
