// The real program as a child process on an X server, observed and driven through X.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "wait.h"
#include "x_window.h"

// Bounds on this build's program run natively: on a wait for its window, for a frame of it or
// for a change to it to take effect (the first frame included, on a loaded machine with many
// servers starting at once); on a wait for several of the overlay's contact events (the sphere
// needs about 1.5 s of simulated time to roll off its platform and more than twice that to
// reach the trigger, and a loaded machine runs the ticks slower than real time); and on its end
// after a close request or a fatal error, which takes well under a second.
constexpr milliseconds kWindowTimeout{10000};
constexpr milliseconds kContactEventTimeout{20000};
constexpr milliseconds kExitTimeout{5000};

// How a child process ended. A hung process is one that outlived its wait and was killed; one
// not started is one that fork could not make.
struct Exit {
  enum class Kind : std::uint8_t { exited, signalled, hung, notStarted };
  Kind kind;
  // The exit status for exited, the signal number for signalled, fork's errno for notStarted.
  int value = 0;

  bool exitedWith(int status) const { return kind == Kind::exited && value == status; }
  std::string describe() const;
};

// The window's WM_CLASS: its instance name and its class; both empty when it has none.
struct WindowClass {
  std::string name;
  std::string className;
};

// One glutTimerFunc call of the program, as the frame probe logged it.
struct TimerCall {
  unsigned int milliseconds = 0;
  int value = 0;
};

class AppProcess {
 public:
  // Starts this build's program with argv[0] = its path followed by args, DISPLAY = displayName
  // and the frame probe preloaded; env entries ("NAME=value") are added last and override. If
  // fork fails the object holds no process and waitForExit reports notStarted.
  static AppProcess ofThisBuild(const std::string& displayName,
                                const std::vector<std::string>& args = {},
                                const std::vector<std::string>& env = {});
  // Starts command (its first entry an absolute path) instead, as an installed copy or an
  // emulator running another build of the program, with the same environment but without the
  // frame probe. Under Wine the probe would see no buffer swap (Wine calls GLX through its own
  // handle to libGL); under qemu the command preloads the arm64 probe itself (-E LD_PRELOAD=...).
  static AppProcess ofCommand(const std::vector<std::string>& command,
                              const std::string& displayName,
                              const std::vector<std::string>& env = {});
  // Kills the program with SIGKILL if it still runs.
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // Waits until a window with the program's title (shown::kTitle) exists; false if the program
  // ended first or the time ran out.
  bool waitForWindow(milliseconds timeout);
  // Waits until the program has swapped buffers at least count times in all.
  bool waitForFrames(size_t count, milliseconds timeout);
  // Waits for a frame drawn after this call.
  bool waitForNextFrame(milliseconds timeout);
  // Waits for the end; kills the program with SIGKILL and reports a hang when time runs out.
  // Later calls return the same end at once.
  Exit waitForExit(milliseconds timeout);
  bool running() const;
  // The child's pid while it is unreaped, else -1.
  pid_t pid() const { return pid_; }

  // The drawing area of the window found by waitForWindow.
  Geometry geometry();
  // The window's WM_CLASS, read back from the server.
  WindowClass windowClass();
  // A text property (textProperty) of each mapped child of the root: on a server without a
  // window manager, of each top-level window, found whatever its title.
  std::vector<std::optional<std::string>> topLevelTextProperty(const char* name);
  // The drawing area's pixels; an empty image when it cannot be read (unmapped, gone).
  Image grab();
  // WM_DELETE_WINDOW, as a window manager's close button sends it.
  void requestClose();
  void unmap();
  void map();
  void resize(int width, int height);
  // A synthetic Expose of the whole window: the window system asking for a repaint.
  void sendExpose();
  // Drops the connection to the X server, so that killing the server does not take this
  // process down with an Xlib I/O error.
  void disconnect();

  // Monotonic nanoseconds of every buffer swap so far.
  std::vector<std::int64_t> frameTimes() const;
  // Every timer armed so far, in order.
  std::vector<TimerCall> timerCalls() const;
  std::string standardOutput() const;
  std::string standardError() const;

 private:
  // Starts argv with DISPLAY, the frame log and then ours added to this process's environment.
  AppProcess(const std::vector<std::string>& argv, const std::string& displayName,
             const std::vector<std::string>& ours);
  // The window itself, or under Wine, which draws an unmanaged window's frame itself, the
  // child window that GL draws in.
  Window drawingArea();
  // SIGKILL and reap, if there is a child left to reap.
  void killChild();

  pid_t pid_ = -1;
  Exit exit_{Exit::Kind::notStarted};
  Display* x_ = nullptr;
  Window window_ = 0;
  std::string stdoutPath_;
  std::string stderrPath_;
  std::string frameLogPath_;
  std::string timerLogPath_;
};
