// Talks to the X server directly (frame read-back, expose events); kept apart so that Xlib's
// macros meet no test code.
#include "scene_frame.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

Frame::Frame() : width_(glutGet(GLUT_WINDOW_WIDTH)), height_(glutGet(GLUT_WINDOW_HEIGHT)) {
  glFinish();
  Display* display = glXGetCurrentDisplay();
  // The swap went out on this connection, so once it is synced the window holds the frame.
  XSync(display, False);
  XImage* image =
      XGetImage(display, glXGetCurrentDrawable(), 0, 0, width_, height_, AllPlanes, ZPixmap);
  pixels_.reserve(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels_.push_back({static_cast<int>((p & image->red_mask) >> 16),
                         static_cast<int>((p & image->green_mask) >> 8),
                         static_cast<int>(p & image->blue_mask)});
    }
  }
  XDestroyImage(image);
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
