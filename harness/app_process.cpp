// Launches the real program, drives its window through Xlib and collects how it ended.
#include "app_process.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "files.h"
#include "shown_scene.h"
#include "spawn.h"
#include "x_window.h"

namespace {

// A window can vanish between listing and asking about it; Xlib's default handler would end
// the test process for that, so errors are ignored and the calls' results checked instead.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Runs at the start of every AppProcess constructor, because XInitThreads has to come before any
// other Xlib call. With call_once, a second thread building its first AppProcess waits until both
// settings are in place. The error handler is process-wide, so it covers every display connection.
void initXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreXError);
  });
}

// An empty file for the child to write, created close-on-exec so that children started by
// other threads do not inherit it.
std::string makeTempFile(const char* stem, int* fd) {
  // mkostemp replaces the six X characters in place, so path holds the real file name only after
  // the call.
  std::string path = (std::filesystem::temp_directory_path() / stem).string() + ".XXXXXX";
  *fd = mkostemp(path.data(), O_CLOEXEC);
  if (*fd < 0) throw std::runtime_error("mkostemp failed for " + path);
  return path;
}

}  // namespace

std::string Exit::describe() const {
  switch (kind) {
    case Kind::exited:
      return "exit status " + std::to_string(value);
    case Kind::signalled:
      return std::string("signal ") + strsignal(value);
    case Kind::hung:
      return "hang (killed)";
    case Kind::notStarted:
      return std::string("not started: fork failed: ") + std::strerror(value);
  }
  return {};
}

AppProcess AppProcess::ofThisBuild(const std::string& displayName,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
  std::vector<std::string> argv{REVIZA1_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> ours{"LD_PRELOAD=" REVIZA1_FRAME_PROBE};
  ours.insert(ours.end(), env.begin(), env.end());
  return AppProcess(argv, displayName, ours);
}

AppProcess AppProcess::ofCommand(const std::vector<std::string>& command,
                                 const std::string& displayName,
                                 const std::vector<std::string>& env) {
  return AppProcess(command, displayName, env);
}

// Makes the output and log files, connects to the display and then starts the child. A failed
// connection does not throw: x_ stays null, and waitForWindow then returns false.
AppProcess::AppProcess(const std::vector<std::string>& argv, const std::string& displayName,
                       const std::vector<std::string>& ours) {
  initXlib();
  int outFd = -1;
  int errFd = -1;
  int logFd = -1;
  stdoutPath_ = makeTempFile("reviza1-stdout", &outFd);
  stderrPath_ = makeTempFile("reviza1-stderr", &errFd);
  frameLogPath_ = makeTempFile("reviza1-frames", &logFd);
  // Only the log's path is needed from here on: the child gets it through the environment, and
  // frameTimes opens it by name.
  close(logFd);
  timerLogPath_ = makeTempFile("reviza1-timers", &logFd);
  close(logFd);

  ChildSetup setup;
  setup.env = {"DISPLAY=" + displayName, "REVIZA1_FRAME_LOG=" + frameLogPath_,
               "REVIZA1_TIMER_LOG=" + timerLogPath_};
  setup.env.insert(setup.env.end(), ours.begin(), ours.end());
  setup.output = outFd;
  setup.errors = errFd;
  x_ = XOpenDisplay(displayName.c_str());
  const pid_t pid = spawnChild(argv, setup);
  // Only a real child's pid is ever kept: every kill and wait below is on pid_, and -1 or 0
  // there would reach every process this one may signal, or its own process group.
  if (pid > 0) pid_ = pid;
  // A failed start comes back as a negated errno, so -11 is stored as 11. The kind is already
  // notStarted from the member's initialiser.
  if (pid < 0) exit_.value = -pid;
  // These are this process's own copies; the output is read back later through the paths.
  close(outFd);
  close(errFd);
}

// The child is killed and reaped before its files are removed, so it can no longer be writing to
// them.
AppProcess::~AppProcess() {
  killChild();
  disconnect();
  for (const std::string* path : {&stdoutPath_, &stderrPath_, &frameLogPath_, &timerLogPath_}) {
    std::remove(path->c_str());
  }
}

// An ended child is left to be reaped, with its status, by waitForExit.
bool AppProcess::running() const { return childRunning(pid_); }

// The poll also stops when the program ends, so the result comes from window_ and not from
// waitUntil. The window found here is the one that the later window calls act on.
bool AppProcess::waitForWindow(milliseconds timeout) {
  if (x_ == nullptr) return false;
  waitUntil(
      [&] {
        window_ = findWindowByTitle(x_, DefaultRootWindow(x_), shown::kTitle);
        return window_ != 0 || !running();
      },
      timeout);
  return window_ != 0;
}

bool AppProcess::waitForFrames(size_t count, milliseconds timeout) {
  return waitUntil([&] { return frameTimes().size() >= count; }, timeout);
}

// The target is fixed once, at the call: with 7 frames logged it waits for the log to reach 8.
bool AppProcess::waitForNextFrame(milliseconds timeout) {
  return waitForFrames(frameTimes().size() + 1, timeout);
}

Exit AppProcess::waitForExit(milliseconds timeout) {
  // Reaped already, or never started: the pid may belong to another process by now, so the
  // end is reported again without any call on it.
  if (pid_ <= 0) return exit_;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That
  // successful call also reaps it, which is why pid_ is dropped straight away.
  if (waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
    pid_ = -1;
    exit_ = WIFSIGNALED(status) ? Exit{Exit::Kind::signalled, WTERMSIG(status)}
                                : Exit{Exit::Kind::exited, WEXITSTATUS(status)};
  } else {
    // killChild clears pid_ but leaves exit_ alone, so the hang is recorded here for later calls
    // to return.
    killChild();
    exit_ = {Exit::Kind::hung};
  }
  return exit_;
}

void AppProcess::killChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught or ignored, so this wait has no timeout. It reaps the child, after
  // which the pid may be reused.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Exactly one child window is taken as the drawing area; with none or several, the window itself
// is used. Before a window is found this returns 0, which geometry checks for.
Window AppProcess::drawingArea() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (x_ == nullptr || window_ == 0 ||
      XQueryTree(x_, window_, &root, &parent, &children, &count) == 0) {
    return window_;
  }
  const Window area = count == 1 ? children[0] : window_;
  if (children != nullptr) XFree(children);
  return area;
}

// The position is that of the area's top left corner on the root window, since the attributes give
// it only relative to the parent. A window that is missing or has vanished yields a default
// Geometry.
Geometry AppProcess::geometry() {
  Geometry result;
  const Window area = drawingArea();
  XWindowAttributes attributes{};
  if (area == 0 || XGetWindowAttributes(x_, area, &attributes) == 0) return result;
  Window child = 0;
  XTranslateCoordinates(x_, area, attributes.root, 0, 0, &result.x, &result.y, &child);
  result.width = attributes.width;
  result.height = attributes.height;
  result.mapState = attributes.map_state;
  return result;
}

WindowClass AppProcess::windowClass() {
  WindowClass result;
  XClassHint hint{};
  if (x_ == nullptr || window_ == 0 || XGetClassHint(x_, window_, &hint) == 0) return result;
  // XGetClassHint allocates both strings, so they are copied before being freed.
  result.name = hint.res_name;
  result.className = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return result;
}

std::vector<std::optional<std::string>> AppProcess::topLevelTextProperty(const char* name) {
  std::vector<std::optional<std::string>> texts;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (x_ == nullptr ||
      XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count) == 0) {
    return texts;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    // A child that vanished since XQueryTree makes this call return 0 and is skipped.
    if (XGetWindowAttributes(x_, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      texts.push_back(textProperty(x_, children[i], name));
    }
  }
  if (children != nullptr) XFree(children);
  return texts;
}

Image AppProcess::grab() {
  const Geometry g = geometry();
  // A window is viewable only if its ancestors are mapped too, so unmapping the outer window stops
  // the read even when the drawing area is a child.
  if (g.mapState != IsViewable) return {};
  return readImage(x_, drawingArea(), g.width, g.height);
}

void AppProcess::requestClose() { requestWindowClose(x_, window_); }

void AppProcess::unmap() {
  XUnmapWindow(x_, window_);
  // XSync returns once the server has processed the request; the program's own reaction may come
  // later.
  XSync(x_, False);
}

void AppProcess::map() {
  XMapWindow(x_, window_);
  XSync(x_, False);
}

void AppProcess::resize(int width, int height) {
  XResizeWindow(x_, window_, width, height);
  XSync(x_, False);
}

// The event's x and y stay 0, so with the full width and height it covers the whole area.
void AppProcess::sendExpose() {
  const Geometry g = geometry();
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.window = window_;
  event.xexpose.width = g.width;
  event.xexpose.height = g.height;
  // count 0: the last of a series, which is when the toolkit schedules its redraw.
  event.xexpose.count = 0;
  XSendEvent(x_, window_, False, ExposureMask, &event);
  XFlush(x_);
}

void AppProcess::disconnect() {
  if (x_ != nullptr) XCloseDisplay(x_);
  // The null pointer lets the destructor call this again after an explicit disconnect.
  x_ = nullptr;
}

// Reads the whole log afresh on each call, so a polling wait sees frames added since its last
// look.
std::vector<std::int64_t> AppProcess::frameTimes() const {
  std::vector<std::int64_t> times;
  std::ifstream log(frameLogPath_);
  std::int64_t t = 0;
  while (log >> t) times.push_back(t);
  return times;
}

// A call is kept only when both of its numbers were read: "25 0 25" gives one entry.
std::vector<TimerCall> AppProcess::timerCalls() const {
  std::vector<TimerCall> calls;
  std::ifstream log(timerLogPath_);
  TimerCall call;
  while (log >> call.milliseconds >> call.value) calls.push_back(call);
  return calls;
}

std::string AppProcess::standardOutput() const { return readFile(stdoutPath_); }
std::string AppProcess::standardError() const { return readFile(stderrPath_); }
