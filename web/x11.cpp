// The X calls the program makes for its window's class, answered for a page, which has no X
// display: a canvas has no class for a dock to match, and the browser's tab stands for it.
#include <GL/glx.h>
#include <X11/Xutil.h>

extern "C" Display* glXGetCurrentDisplay() { return nullptr; }

extern "C" GLXDrawable glXGetCurrentDrawable() { return 0; }

// Xlib's success value: nothing is there to fail.
extern "C" int XSetClassHint(Display* /*display*/, Window /*window*/, XClassHint* /*hint*/) {
  return 1;
}
