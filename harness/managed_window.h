// A top-level window as a desktop's tools see it: its frame, and the requests that a taskbar,
// a pager, wmctrl or the keyboard send its window manager.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "wait.h"
#include "x_window.h"

// _NET_FRAME_EXTENTS: the frame's border widths around the drawing area.
struct FrameExtents {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

class ManagedWindow {
 public:
  // Opens its own connection and waits until the window with the title has been put into a
  // frame by the manager; throws if that does not happen within the timeout.
  ManagedWindow(const std::string& displayName, const char* title, milliseconds timeout);
  ~ManagedWindow();
  ManagedWindow(const ManagedWindow&) = delete;
  ManagedWindow& operator=(const ManagedWindow&) = delete;

  // The manager's frame around the window (the top-level ancestor), in root coordinates.
  Geometry frame();
  // Zeros until the manager has set them.
  FrameExtents frameExtents();
  // A text property of the program's window (textProperty), as the manager may have set it.
  std::optional<std::string> textProperty(const char* name);
  // The root window's size.
  int screenWidth() const;
  int screenHeight() const;

  // _NET_WM_STATE with both maximised states, as a title bar's maximise button asks.
  void setMaximised(bool maximised);
  // ICCCM's WM_CHANGE_STATE to IconicState, as a minimise button asks.
  void iconify();
  // _NET_ACTIVE_WINDOW from a pager or taskbar: brings a minimised window back.
  void activate();
  // _NET_CLOSE_WINDOW, what wmctrl -c and taskbars send.
  void closeThroughManager();
  // Presses the keys in order and releases them in reverse, through XTEST, as a user's
  // keyboard would; e.g. {XK_Alt_L, XK_F4}.
  void pressKeys(const std::vector<KeySym>& keys);
  // Moves the pointer to a point of the screen and clicks the left button there, through XTEST.
  void click(int x, int y);
  // The manager's decorations: every viewable window inside the frame but the program's own, in
  // root coordinates.
  std::vector<Geometry> decorations();

 private:
  void sendToManager(const char* messageType, const std::vector<long>& data);
  void addDecorations(Window parent, std::vector<Geometry>* parts);

  Display* x_ = nullptr;
  Window client_ = 0;
};
