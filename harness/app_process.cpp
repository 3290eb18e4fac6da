// Launches the real program, drives its window through Xlib and collects how it ended.
#include "app_process.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "physics.h"
#include "process_group.h"
#include "render.h"
#include "shell.h"
#include "x_window.h"

namespace {

constexpr milliseconds kPollPeriod{5};

// Glyph cells of the overlay's 9 x 15 font are 9 pixels wide.
constexpr int kGlyphWidth = 9;
constexpr int kSeparationWidth = kGlyphWidth * (sizeof separationText - 1);
constexpr int kTriggerCollisionWidth = kGlyphWidth * (sizeof triggerCollisionText - 1);

// A window can vanish between listing and asking about it; Xlib's default handler would end
// the test process for that, so errors are ignored and the calls' results checked instead.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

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

AppProcess::AppProcess(const std::string& displayName, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  std::vector<std::string> argv{REVIZA1_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> ours{"LD_PRELOAD=" REVIZA1_FRAME_PROBE};
  ours.insert(ours.end(), env.begin(), env.end());
  start(argv, displayName, ours);
}

AppProcess::AppProcess(const std::vector<std::string>& command, const std::string& displayName,
                       const std::vector<std::string>& env) {
  start(command, displayName, env);
}

void AppProcess::start(std::vector<std::string> argv, const std::string& displayName,
                       std::vector<std::string> ours) {
  initXlib();
  int outFd = -1;
  int errFd = -1;
  int logFd = -1;
  stdoutPath_ = makeTempFile("reviza1-stdout", &outFd);
  stderrPath_ = makeTempFile("reviza1-stderr", &errFd);
  frameLogPath_ = makeTempFile("reviza1-frames", &logFd);
  close(logFd);
  timerLogPath_ = makeTempFile("reviza1-timers", &logFd);
  close(logFd);
  const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (inFd < 0) throw std::runtime_error("cannot open /dev/null for the program's input");

  // Everything the child needs is built before fork: after it, only exec-safe calls.
  ours.insert(ours.begin(), {"DISPLAY=" + displayName, "REVIZA1_FRAME_LOG=" + frameLogPath_,
                             "REVIZA1_TIMER_LOG=" + timerLogPath_});
  std::vector<std::string> envStrings = environmentWith(ours);
  std::vector<char*> argvPointers = execPointers(argv);
  std::vector<char*> envp = execPointers(envStrings);

  x_ = XOpenDisplay(displayName.c_str());
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) exit_.value = errno;
  if (pid == 0) {
    dieWithParent(parent, SIGKILL);
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execve(argvPointers[0], argvPointers.data(), envp.data());
    _exit(127);
  }
  // Only a real child's pid is ever kept: every kill and wait below is on pid_, and -1 or 0
  // there would reach every process this one may signal, or its own process group.
  if (pid > 0) pid_ = pid;
  close(inFd);
  close(outFd);
  close(errFd);
}

AppProcess::~AppProcess() {
  killChild();
  disconnect();
  for (const std::string* path : {&stdoutPath_, &stderrPath_, &frameLogPath_, &timerLogPath_}) {
    std::remove(path->c_str());
  }
}

// An ended child is left to be reaped, with its status, by waitForExit.
bool AppProcess::running() const { return childRunning(pid_); }

bool AppProcess::waitForWindow(milliseconds timeout) {
  if (x_ == nullptr) return false;
  waitUntil(
      [&] {
        window_ = findWindowByTitle(x_, DefaultRootWindow(x_), windowTitle);
        return window_ != 0 || !running();
      },
      timeout);
  return window_ != 0;
}

bool AppProcess::waitForFrames(size_t count, milliseconds timeout) {
  return waitUntil([&] { return frameTimes().size() >= count; }, timeout);
}

bool AppProcess::waitForNextFrame(milliseconds timeout) {
  return waitForFrames(frameTimes().size() + 1, timeout);
}

Exit AppProcess::waitForExit(milliseconds timeout) {
  // Reaped already, or never started: the pid may belong to another process by now, so the
  // end is reported again without any call on it.
  if (pid_ <= 0) return exit_;
  int status = 0;
  if (waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
    pid_ = -1;
    exit_ = WIFSIGNALED(status) ? Exit{Exit::Kind::signalled, WTERMSIG(status)}
                                : Exit{Exit::Kind::exited, WEXITSTATUS(status)};
  } else {
    killChild();
    exit_ = {Exit::Kind::hung};
  }
  return exit_;
}

void AppProcess::killChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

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
  result.name = hint.res_name;
  result.className = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return result;
}

Image AppProcess::grab() {
  Image image;
  const Geometry g = geometry();
  if (g.mapState != IsViewable) return image;
  XImage* shot = XGetImage(x_, drawingArea(), 0, 0, g.width, g.height, AllPlanes, ZPixmap);
  if (shot == nullptr) return image;
  image.width = g.width;
  image.height = g.height;
  image.pixels.resize(static_cast<size_t>(g.width) * g.height);
  // Xvfb's 24-bit TrueColor visual holds 0xRRGGBB per pixel.
  for (int row = 0; row < g.height; ++row) {
    for (int column = 0; column < g.width; ++column) {
      image.pixels[static_cast<size_t>(row) * g.width + column] =
          XGetPixel(shot, column, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(shot);
  return image;
}

void AppProcess::requestClose() { requestWindowClose(x_, window_); }

void AppProcess::unmap() {
  XUnmapWindow(x_, window_);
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
  x_ = nullptr;
}

std::vector<std::int64_t> AppProcess::frameTimes() const {
  std::vector<std::int64_t> times;
  std::ifstream log(frameLogPath_);
  std::int64_t t = 0;
  while (log >> t) times.push_back(t);
  return times;
}

std::vector<TimerCall> AppProcess::timerCalls() const {
  std::vector<TimerCall> calls;
  std::ifstream log(timerLogPath_);
  TimerCall call;
  while (log >> call.milliseconds >> call.value) calls.push_back(call);
  return calls;
}

std::string AppProcess::standardOutput() const { return readFile(stdoutPath_); }
std::string AppProcess::standardError() const { return readFile(stderrPath_); }

std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double secondsBetween(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to - from) / 1e9;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

std::vector<std::pair<int, int>> overlayPixels(const Image& image) {
  // The glyph cells reach 12 pixels above the baseline and 3 below; the trigger's line is the
  // longer one. A small margin on every side.
  constexpr int kLeft = -2, kRight = kTriggerCollisionWidth + 2, kTop = -15, kBottom = 5;
  std::vector<std::pair<int, int>> white;
  const int baseX = image.width / 10;
  const int baseY = image.height / 10;
  for (int dy = kTop; dy <= kBottom; ++dy) {
    for (int dx = kLeft; dx <= kRight; ++dx) {
      const int x = baseX + dx;
      const int y = baseY + dy;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      if (image.at(x, y) == 0xFFFFFF) white.emplace_back(dx, dy);
    }
  }
  return white;
}

OverlayText readOverlay(const Image& image) {
  const auto white = overlayPixels(image);
  if (white.empty()) return OverlayText::none;
  // Pairs compare by their column offset first.
  const int rightmost = std::max_element(white.begin(), white.end())->first;
  // Anything past the shorter line's width plus a glyph of slack is the longer line.
  return rightmost >= kSeparationWidth + kGlyphWidth ? OverlayText::collisionWithTrigger
                                                     : OverlayText::separation;
}

Image waitForOverlay(AppProcess& app, milliseconds timeout, std::optional<OverlayText> text) {
  Image image;
  waitUntil(
      [&] {
        image = app.grab();
        if (image.empty()) return false;
        const OverlayText shown = readOverlay(image);
        return text.has_value() ? shown == *text : shown != OverlayText::none;
      },
      timeout);
  return image;
}

ScreenPoint projectScenePoint(int width, int height, double x, double y, double z) {
  // The camera of every frame at the window's aspect ratio; its up is the y axis.
  const float* eye = camera.eye;
  double f[3] = {camera.centre[0] - eye[0], camera.centre[1] - eye[1], camera.centre[2] - eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  // side = forward x up, then up' = side x forward, as gluLookAt builds them.
  double s[3] = {-f[2], 0, f[0]};
  const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  for (double& c : s) c /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  const double cot = 1 / std::tan(camera.fovY / 2 * M_PI / 180);
  const double aspect = static_cast<double>(width) / height;

  const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
  const double depth = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
  const double ndcX = (s[0] * d[0] + s[1] * d[1] + s[2] * d[2]) * cot / aspect / depth;
  const double ndcY = (u[0] * d[0] + u[1] * d[1] + u[2] * d[2]) * cot / depth;
  return {(ndcX + 1) / 2 * width, (1 - ndcY) / 2 * height};
}

std::vector<std::pair<int, int>> floorPixels(int width, int height) {
  std::vector<std::pair<int, int>> pixels;
  const double halfW = floorWidth / 2 - 0.3, halfD = floorDepth / 2 - 0.3;
  // Whole steps of 0.5 from one side of the grid, counted so that no rounding adds or drops one.
  const int stepsW = static_cast<int>(2 * halfW / 0.5), stepsD = static_cast<int>(2 * halfD / 0.5);
  for (int i = 0; i <= stepsW; ++i) {
    for (int k = 0; k <= stepsD; ++k) {
      const double x = 0.5 * i - halfW, z = 0.5 * k - halfD;
      const ScreenPoint p = projectScenePoint(width, height, x, floorHeight / 2, z);
      const int column = static_cast<int>(std::floor(p.column));
      const int row = static_cast<int>(std::floor(p.row));
      if (column >= 1 && column < width - 1 && row >= 1 && row < height - 1) {
        pixels.emplace_back(column, row);
      }
    }
  }
  return pixels;
}
