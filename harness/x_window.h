// Finding a top-level window by title and asking it to close, shared by close-window and the
// end-to-end tests.
#pragma once

#include <X11/Xlib.h>

// Depth-first search below from for the first window whose WM_NAME equals title; 0 if none.
Window findWindowByTitle(Display* display, Window from, const char* title);

// Sends WM_DELETE_WINDOW, as a window manager's close button does, and flushes it.
void requestWindowClose(Display* display, Window window);
