// Talks to the X server directly (frame read-back, expose events); kept apart so that Xlib's
// macros meet no test code.
#include "scene_frame.h"

#include <GL/glx.h>

#include "x_window.h"

Image currentFrame() {
  glFinish();
  Display* display = glXGetCurrentDisplay();
  // The swap went out on this connection, so once it is synced the window holds the frame.
  XSync(display, False);
  return readImage(display, glXGetCurrentDrawable(), glutGet(GLUT_WINDOW_WIDTH),
                   glutGet(GLUT_WINDOW_HEIGHT));
}

void sendExpose() {
  Display* display = glXGetCurrentDisplay();
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.window = glXGetCurrentDrawable();
  event.xexpose.width = glutGet(GLUT_WINDOW_WIDTH);
  event.xexpose.height = glutGet(GLUT_WINDOW_HEIGHT);
  XSendEvent(display, event.xexpose.window, False, ExposureMask, &event);
  // Synced, so the event is already queued when freeglut next looks.
  XSync(display, False);
}
