// Launches the real program, drives its window through Xlib and collects how it ended.
#include "app_process.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "physics.h"
#include "x_window.h"

namespace {

constexpr milliseconds kPollPeriod{5};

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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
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
  }
  return {};
}

AppProcess::AppProcess(const std::string& displayName, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  initXlib();
  int outFd = -1;
  int errFd = -1;
  int logFd = -1;
  stdoutPath_ = makeTempFile("reviza1-stdout", &outFd);
  stderrPath_ = makeTempFile("reviza1-stderr", &errFd);
  frameLogPath_ = makeTempFile("reviza1-frames", &logFd);
  close(logFd);
  const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);

  // Everything the child needs is built before fork: after it, only exec-safe calls.
  std::vector<std::string> argvStrings{REVIZA1_BINARY};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> ours{"DISPLAY=" + displayName, "LD_PRELOAD=" REVIZA1_FRAME_PROBE,
                                "REVIZA1_FRAME_LOG=" + frameLogPath_};
  ours.insert(ours.end(), env.begin(), env.end());
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool overridden = std::any_of(ours.begin(), ours.end(), [&](const std::string& o) {
      return envName(o) == envName(entry);
    });
    if (!overridden) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), ours.begin(), ours.end());
  std::vector<char*> argv = pointers(argvStrings);
  std::vector<char*> envp = pointers(envStrings);

  x_ = XOpenDisplay(displayName.c_str());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(inFd);
  close(outFd);
  close(errFd);
}

AppProcess::~AppProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  disconnect();
  for (const std::string* path : {&stdoutPath_, &stderrPath_, &frameLogPath_}) {
    std::remove(path->c_str());
  }
}

bool AppProcess::running() {
  if (pid_ <= 0) return false;
  // WNOWAIT leaves the child to be reaped, with its status, by waitForExit.
  siginfo_t info{};
  return waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool AppProcess::waitForWindow(milliseconds timeout) {
  if (x_ == nullptr) return false;
  waitUntil(
      [&] {
        window_ = findWindowByTitle(x_, DefaultRootWindow(x_), kTitle);
        return window_ != 0 || !running();
      },
      timeout);
  return window_ != 0;
}

bool AppProcess::waitForFrames(size_t count, milliseconds timeout) {
  return waitUntil([&] { return frameTimes().size() >= count; }, timeout);
}

Exit AppProcess::waitForExit(milliseconds timeout) {
  int status = 0;
  const bool ended =
      pid_ > 0 && waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return {Exit::Kind::hung};
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) return {Exit::Kind::signalled, WTERMSIG(status)};
  return {Exit::Kind::exited, WEXITSTATUS(status)};
}

Geometry AppProcess::geometry() {
  Geometry result;
  XWindowAttributes attributes{};
  if (x_ == nullptr || window_ == 0 || XGetWindowAttributes(x_, window_, &attributes) == 0) {
    return result;
  }
  Window child = 0;
  XTranslateCoordinates(x_, window_, attributes.root, 0, 0, &result.x, &result.y, &child);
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
  XImage* shot = XGetImage(x_, window_, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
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

std::string AppProcess::standardOutput() const { return readFile(stdoutPath_); }
std::string AppProcess::standardError() const { return readFile(stderrPath_); }

std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
  // The 9 x 15 font: glyph cells reach 12 pixels above the baseline and 3 below; the longest
  // line has 22 characters. A small margin on every side.
  constexpr int kLeft = -2, kRight = 22 * 9 + 2, kTop = -15, kBottom = 5;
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
  // "Separation" is 10 glyphs (90 pixels) wide, "Collision with trigger" 22 (198).
  // Pairs compare by their column offset first.
  const int rightmost = std::max_element(white.begin(), white.end())->first;
  // Anything past the shorter line's 90 pixels (plus a glyph of slack) is the longer line.
  return rightmost >= 11 * 9 ? OverlayText::collisionWithTrigger : OverlayText::separation;
}

std::vector<std::pair<int, int>> floorPixels(int width, int height) {
  // The camera of every frame: eye (-3, 6, 7) looking at (0, 3, 0) with up (0, 1, 0), a 50
  // degree vertical field of view at the window's aspect ratio.
  const double eye[3] = {-3, 6, 7};
  double f[3] = {0 - eye[0], 3 - eye[1], 0 - eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  // side = forward x up, then up' = side x forward, as gluLookAt builds them.
  double s[3] = {-f[2], 0, f[0]};
  const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  for (double& c : s) c /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  const double cot = 1 / std::tan(25 * M_PI / 180);
  const double aspect = static_cast<double>(width) / height;

  std::vector<std::pair<int, int>> pixels;
  const float halfW = floorWidth / 2 - 0.3f, halfD = floorDepth / 2 - 0.3f;
  // Whole-number steps: a float counter would gather rounding error with every 0.5 added.
  const int columns = static_cast<int>(2 * halfW / 0.5f);
  const int rows = static_cast<int>(2 * halfD / 0.5f);
  for (int i = 0; i <= columns; ++i) {
    const float x = -halfW + 0.5f * static_cast<float>(i);
    for (int j = 0; j <= rows; ++j) {
      const float z = -halfD + 0.5f * static_cast<float>(j);
      const double d[3] = {x - eye[0], floorHeight / 2 - eye[1], z - eye[2]};
      const double depth = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
      const double ndcX = (s[0] * d[0] + s[1] * d[1] + s[2] * d[2]) * cot / aspect / depth;
      const double ndcY = (u[0] * d[0] + u[1] * d[1] + u[2] * d[2]) * cot / depth;
      const int column = static_cast<int>(std::floor((ndcX + 1) / 2 * width));
      const int row = static_cast<int>(std::floor((1 - ndcY) / 2 * height));
      if (column >= 1 && column < width - 1 && row >= 1 && row < height - 1) {
        pixels.emplace_back(column, row);
      }
    }
  }
  return pixels;
}
