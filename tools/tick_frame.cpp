// Starts the scene at a tick and reads the frame X shows, for frame-stages and reference-frame.
#include "tick_frame.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include "render.h"
#include "scene_run.h"
#include "x_window.h"

void startAtTick(int tick) {
  startAsMain();
  for (int done = 1; done < tick; ++done) stepScene();
}

Image shownFrame() {
  glFinish();
  Display* display = glXGetCurrentDisplay();
  XSync(display, False);
  return readImage(display, glXGetCurrentDrawable(), winW, winH);
}
