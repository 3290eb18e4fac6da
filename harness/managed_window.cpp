// Asks the window manager for what a user's desktop does with a window, and reads its frame.
#include "managed_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace {

// EWMH's source indication: 2 is a pager or taskbar, which managers obey without the focus
// stealing checks that they apply to applications.
constexpr long kSourcePager = 2;
// The action that opens a _NET_WM_STATE message: 0 takes the named states away, 1 sets them.
constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;

// Zero means that the query failed or that window is the root, which has no parent. XQueryTree
// also hands over a list of children, which the caller has to free.
Window parentOf(Display* x, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, window, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent;
}

// Climbs until the next parent is the root: for client, inner frame, outer frame, root it gives
// the outer frame. A window directly under the root comes back unchanged, which the constructor
// reads as not framed yet.
Window topLevelOf(Display* x, Window window) {
  const Window root = DefaultRootWindow(x);
  for (Window parent = parentOf(x, window); parent != 0 && parent != root;
       parent = parentOf(x, window)) {
    window = parent;
  }
  return window;
}

}  // namespace

ManagedWindow::ManagedWindow(const std::string& displayName, const char* title,
                             milliseconds timeout)
    : x_(XOpenDisplay(displayName.c_str())) {
  if (x_ == nullptr) throw std::runtime_error("cannot open " + displayName);
  const bool framed = waitUntil(
      [&] {
        // Looked up afresh on each try, as the window may not exist yet; the later requests all
        // use the client_ found last.
        client_ = findWindowByTitle(x_, DefaultRootWindow(x_), title);
        return client_ != 0 && topLevelOf(x_, client_) != client_;
      },
      timeout);
  if (!framed) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    XCloseDisplay(x_);
    throw std::runtime_error(std::string("no managed window \"") + title + "\"");
  }
}

ManagedWindow::~ManagedWindow() { XCloseDisplay(x_); }

Geometry ManagedWindow::frame() {
  Geometry result;
  // This window's parent is the root, so its x and y need no translation.
  const Window frame = topLevelOf(x_, client_);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x_, frame, &attributes) == 0) return result;
  result.x = attributes.x;
  result.y = attributes.y;
  // X leaves the border out of a window's width: 640 with a border of 1 covers 642.
  result.width = attributes.width + 2 * attributes.border_width;
  result.height = attributes.height + 2 * attributes.border_width;
  result.mapState = attributes.map_state;
  return result;
}

FrameExtents ManagedWindow::frameExtents() {
  FrameExtents extents;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(x_, "_NET_FRAME_EXTENTS", False);
  if (XGetWindowProperty(x_, client_, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr && format == 32 && count == 4) {
    // Format 32 properties come back as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    // The property's order is left, right, top, bottom, the same as the members'.
    extents = {values[0], values[1], values[2], values[3]};
  }
  // Data may have been allocated even when the checks above reject it.
  if (data != nullptr) XFree(data);
  return extents;
}

std::optional<std::string> ManagedWindow::textProperty(const char* name) {
  // The leading :: reaches the free function, which this member's name would otherwise hide.
  return ::textProperty(x_, client_, name);
}

int ManagedWindow::screenWidth() const { return DisplayWidth(x_, DefaultScreen(x_)); }
int ManagedWindow::screenHeight() const { return DisplayHeight(x_, DefaultScreen(x_)); }

void ManagedWindow::sendToManager(const char* messageType, const std::vector<long>& data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = client_;
  event.xclient.message_type = XInternAtom(x_, messageType, False);
  event.xclient.format = 32;
  // A format 32 message carries five longs: further entries are dropped, and absent ones stay 0
  // from the event's initialisation.
  for (size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
  // With these masks on the root, the event goes to whoever selected substructure redirection
  // there, which is the window manager.
  XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  // Waits until the server has handled the request, not until the manager has acted on it, so a
  // caller still has to wait for the effect.
  XSync(x_, False);
}

void ManagedWindow::setMaximised(bool maximised) {
  // One message can name two states, so the manager gets both directions as a single change.
  sendToManager(
      "_NET_WM_STATE",
      {maximised ? kNetWmStateAdd : kNetWmStateRemove,
       static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
       static_cast<long>(XInternAtom(x_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), kSourcePager});
}

void ManagedWindow::iconify() {
  XIconifyWindow(x_, client_, DefaultScreen(x_));
  XSync(x_, False);
}

void ManagedWindow::activate() {
  // The final 0 says that the sender has no active window of its own.
  sendToManager("_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0});
}

void ManagedWindow::closeThroughManager() {
  // The time comes first here and the source second, the reverse of _NET_ACTIVE_WINDOW.
  sendToManager("_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager});
}

void ManagedWindow::pressKeys(const std::vector<KeySym>& keys) {
  for (const KeySym key : keys) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, key), True, 0);
  // Reverse order keeps a modifier down until the key it modifies is up.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, *key), False, 0);
  }
  XSync(x_, False);
}

void ManagedWindow::click(int x, int y) {
  // Button events carry no position and land wherever the pointer is, so the move has to come
  // first.
  XTestFakeMotionEvent(x_, DefaultScreen(x_), x, y, 0);
  XTestFakeButtonEvent(x_, Button1, True, 0);
  XTestFakeButtonEvent(x_, Button1, False, 0);
  XSync(x_, False);
}

std::vector<Geometry> ManagedWindow::decorations() {
  std::vector<Geometry> parts;
  addDecorations(topLevelOf(x_, client_), &parts);
  return parts;
}

void ManagedWindow::addDecorations(Window parent, std::vector<Geometry>* parts) {
  Window root = 0;
  Window ignored = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x_, parent, &root, &ignored, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    // Skipping a window skips its subtree too: the program's own children are not decorations, and
    // nothing inside an unmapped window is viewable.
    if (children[i] == client_ || XGetWindowAttributes(x_, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    Geometry part{0, 0, attributes.width, attributes.height, attributes.map_state};
    Window child = 0;
    // Attributes give a position relative to the parent: a borderless button at (5, 3) in a title
    // bar at (100, 50) on the screen becomes (105, 53).
    XTranslateCoordinates(x_, children[i], root, 0, 0, &part.x, &part.y, &child);
    parts->push_back(part);
    addDecorations(children[i], parts);
  }
  if (children != nullptr) XFree(children);
}
