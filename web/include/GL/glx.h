// The browser build's GLX header: the two queries the program names its window's class with.
// A page has no X display, so both answer with none (web/x11.cpp).
#pragma once

#include <X11/Xlib.h>

typedef XID GLXDrawable;

#ifdef __cplusplus
extern "C" {
#endif
Display* glXGetCurrentDisplay(void);
GLXDrawable glXGetCurrentDrawable(void);
#ifdef __cplusplus
}
#endif
