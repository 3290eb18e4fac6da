// Finding a top-level window by title, asking it to close and reading its pixels.
#include "x_window.h"

#include <X11/Xutil.h>

#include <cstring>

// Tests from itself before its children, so a match ends the search without going deeper.
// XQueryTree lists children from the bottom of the stacking order to the top, so of two siblings
// with the same title the lower one is found. A window whose tree cannot be queried counts as
// holding no match.
Window findWindowByTitle(Display* display, Window from, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, from, &name) != 0 && name != nullptr) {
    const bool match = std::strcmp(name, title) == 0;
    // Xlib allocated the name, so it is freed before either way out.
    XFree(name);
    if (match) return from;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, from, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = findWindowByTitle(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<std::string> textProperty(Display* display, Window window, const char* name) {
  XTextProperty property{};
  if (XGetTextProperty(display, window, &property, XInternAtom(display, name, False)) == 0) {
    return std::nullopt;
  }
  char** list = nullptr;
  int count = 0;
  std::optional<std::string> text;
  // Negative results are errors; a positive one counts characters that could not be converted, and
  // the text is still used then. A failed conversion gives nullopt, just as a property the window
  // lacks does.
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success) {
    text.emplace();
    // A property may hold several strings separated by null bytes; they are joined with nothing
    // between them.
    for (int i = 0; i < count; ++i) text->append(list[i]);
    XFreeStringList(list);
  }
  XFree(property.value);
  return text;
}

void requestWindowClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

Image readImage(Display* display, Drawable drawable, int width, int height) {
  Image image;
  XImage* shot = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
  if (shot == nullptr) return image;
  image.width = width;
  image.height = height;
  // The cast comes before the product, so the multiplication is not done in int.
  image.pixels.resize(static_cast<size_t>(width) * height);
  // Xvfb's 24-bit TrueColor visual holds 0xRRGGBB per pixel.
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      image.pixels[static_cast<size_t>(row) * width + column] =
          XGetPixel(shot, column, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(shot);
  return image;
}
