// Real desktops for the tests: openbox on a private Xvfb, and headless Weston with Xwayland.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "private_display.h"
#include "process_group.h"
#include "wait.h"

// Generous: a window manager, a compositor and Xwayland start beside the program on a machine
// shared with other tests.
constexpr milliseconds kDesktopStartTimeout{20000};

// A directory of this process's own (mode 0700), removed with everything in it at the end.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const char* stem);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An X display with a window manager, ready for the program once constructed; everything it
// started is stopped when it is destroyed.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual const std::string& displayName() const = 0;
  // The desktop's own log (window manager or compositor output), for failure messages.
  virtual std::string log() const = 0;
};

// openbox, with the system's default configuration, on its own 1280 x 1024 Xvfb.
class OpenboxDesktop final : public Desktop {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  OpenboxDesktop();
  const std::string& displayName() const override { return display_.name(); }
  std::string log() const override;

 private:
  PrivateDisplay display_{kWidth, kHeight};
  // HOME and the XDG directories, so no user configuration or session file changes the
  // manager's behaviour and parallel managers share nothing.
  ScratchDirectory home_{"reviza1-openbox"};
  ProcessGroup openbox_;
};

// /tmp/.X11-unix readied for Weston's choice of Xwayland's display number, for as long as this
// lives. Weston takes the lowest number whose lock file it can take and whose abstract socket is
// free, then binds the socket file there, and gives up if it cannot: a file it cannot remove (a
// socket another user's server left when it died, to any user but root) would stop every start.
// X servers skip such a number; Weston is made to skip it as well, by holding the abstract socket
// of every number that has a file but no server, which Weston reads as a number in use. Makes the
// directory, as an X server does (world-writable and sticky), when it is missing: Weston never
// makes it, and a machine started without systemd-tmpfiles has none before some X server runs.
class XSocketsForWeston {
 public:
  XSocketsForWeston();
  ~XSocketsForWeston() { release(); }
  XSocketsForWeston(const XSocketsForWeston&) = delete;
  XSocketsForWeston& operator=(const XSocketsForWeston&) = delete;

  // Lets the held numbers go, once Weston has chosen.
  void release();

 private:
  std::vector<int> held_;
};

// Weston's headless backend with the pixman renderer and Xwayland; the program is an X client
// of the Xwayland server that Weston starts and manages with its own X window manager.
class WestonDesktop final : public Desktop {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  WestonDesktop();
  ~WestonDesktop() override;
  WestonDesktop(const WestonDesktop&) = delete;
  WestonDesktop& operator=(const WestonDesktop&) = delete;
  const std::string& displayName() const override { return displayName_; }
  std::string log() const override;

 private:
  // XDG_RUNTIME_DIR, which Weston requires private; its log lives there too.
  ScratchDirectory runtimeDir_{"reviza1-weston"};
  XSocketsForWeston xSockets_;
  ProcessGroup weston_;
  std::string displayName_;
  // Kept open: Xwayland ends with its last client and Weston would start a new one for the next.
  Display* x_ = nullptr;
};
