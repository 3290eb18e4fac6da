// X windows: finding one by title, asking it to close, where it lies and its pixels; all that
// close-window and find-window need.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "image.h"

// A window's drawing area (or a manager's frame) in root coordinates.
struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // IsUnmapped, IsUnviewable or IsViewable.
  int mapState = IsUnmapped;
};

// Depth-first search below from for the first window whose WM_NAME equals title; 0 if none.
Window findWindowByTitle(Display* display, Window from, const char* title);

// A window's text property (WM_NAME, _NET_WM_NAME, WM_ICON_NAME, ...) in UTF-8, whatever its
// encoding; nullopt when the window does not carry it.
std::optional<std::string> textProperty(Display* display, Window window, const char* name);

// Sends WM_DELETE_WINDOW, as a window manager's close button does, and flushes it.
void requestWindowClose(Display* display, Window window);

// The width x height pixels of a drawable from its upper-left corner, as the server holds them;
// an empty image when they cannot be read (unmapped, gone).
Image readImage(Display* display, Drawable drawable, int width, int height);
