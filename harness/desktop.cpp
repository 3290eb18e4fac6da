// Starts and stops the desktops: scratch directories, openbox, Weston and its Xwayland.
#include "desktop.h"

#include <X11/Xatom.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "files.h"
#include "x_socket.h"

namespace {

// Unique within this machine: the process id and a counter.
std::string uniqueName(const char* stem) {
  static std::atomic<int> counter{0};
  return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Weston logs the display its X server listens on before it starts Xwayland on demand.
std::string xwaylandDisplay(const std::string& logPath) {
  const std::string marker = "xserver listening on display ";
  const std::string text = readFile(logPath);
  const size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  const size_t from = at + marker.size();
  const size_t end = text.find_first_of(" \n", from);
  if (end == std::string::npos) return {};
  return text.substr(from, end - from);
}

// The last line of a log that says something failed, to lead a report of the whole log.
std::string lastFailure(const std::string& log) {
  const size_t at = log.rfind("fail");
  if (at == std::string::npos) return {};
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return log.substr(from, log.find('\n', at) - from);
}

// The display number of a file named as X servers name their sockets ("X" and digits), or -1.
int displayNumberOf(const std::string& name) {
  if (name.size() < 2 || name.size() > 6 || name[0] != 'X') return -1;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
  }
  return std::stoi(name.substr(1));
}

// Polls until a window manager owns the screen's WM_Sn selection, as an ICCCM manager does once
// it has started.
bool waitForWindowManager(Display* display, milliseconds timeout) {
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  return waitUntil([&] { return XGetSelectionOwner(display, atom) != None; }, timeout);
}

}  // namespace

ScratchDirectory::ScratchDirectory(const char* stem) {
  // mkdtemp creates the directory with mode 0700.
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// openbox takes the manager's selection first, then loads its theme and only then manages
// windows. A window mapped in between was never framed where fontconfig had yet to cache a
// font directory (a fresh Debian 13 root: five of seven openbox tests). The command given to
// --startup runs once openbox is running, so the file it makes is the sign to wait for.
OpenboxDesktop::OpenboxDesktop()
    : openbox_(
          {"openbox", "--sm-disable", "--startup", "touch " + home_.path() + "/running"},
          {"DISPLAY=" + display_.name(), "HOME=" + home_.path(),
           "XDG_CONFIG_HOME=" + home_.path() + "/config",
           "XDG_CACHE_HOME=" + home_.path() + "/cache", "XDG_DATA_HOME=" + home_.path() + "/data"},
          home_.path() + "/openbox.log") {
  const std::string running = home_.path() + "/running";
  waitUntil([&] { return std::filesystem::exists(running) || !openbox_.running(); },
            kDesktopStartTimeout);
  if (!std::filesystem::exists(running))
    throw std::runtime_error("openbox did not start: " + log());
}

XSocketsForWeston::XSocketsForWeston() {
  if (mkdir(kXSocketDirectory, 01777) == 0) {
    // mkdir's mode passes through the umask.
    if (chmod(kXSocketDirectory, 01777) != 0) {
      throw std::runtime_error(std::string("chmod ") + kXSocketDirectory + ": " +
                               std::strerror(errno));
    }
  } else if (errno != EEXIST) {
    throw std::runtime_error(std::string("mkdir ") + kXSocketDirectory + ": " +
                             std::strerror(errno));
  }
  for (const auto& entry : std::filesystem::directory_iterator(kXSocketDirectory)) {
    const int number = displayNumberOf(entry.path().filename().string());
    if (number < 0) continue;
    const int fd = bindAbstractXSocket(number);
    if (fd >= 0) held_.push_back(fd);
  }
}

void XSocketsForWeston::release() {
  for (const int fd : held_) close(fd);
  held_.clear();
}

std::string OpenboxDesktop::log() const { return readFile(home_.path() + "/openbox.log"); }

WestonDesktop::WestonDesktop()
    : weston_({"weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
               "--no-config", "--idle-time=0", "--width=" + std::to_string(kWidth),
               "--height=" + std::to_string(kHeight), "--socket=" + uniqueName("reviza1-weston"),
               "--log=" + runtimeDir_.path() + "/weston.log"},
              {"XDG_RUNTIME_DIR=" + runtimeDir_.path()}, runtimeDir_.path() + "/output.log") {
  const std::string logPath = runtimeDir_.path() + "/weston.log";
  waitUntil(
      [&] {
        displayName_ = xwaylandDisplay(logPath);
        return !displayName_.empty() || !weston_.running();
      },
      kDesktopStartTimeout);
  xSockets_.release();
  if (displayName_.empty()) {
    // Weston's own last failure: the ones before it may be numbers it skipped, and its clients'
    // output, which follows, reports only that it went away.
    const std::string failure = lastFailure(readFile(logPath));
    throw std::runtime_error("weston opened no X display" +
                             (failure.empty() ? "" : " (" + failure + ")") + ": " + log());
  }
  // The first connection makes Weston start Xwayland; it is answered once Xwayland runs.
  x_ = XOpenDisplay(displayName_.c_str());
  if (x_ == nullptr) throw std::runtime_error("cannot open Xwayland's " + displayName_);
  if (!waitForWindowManager(x_, kDesktopStartTimeout)) {
    XCloseDisplay(x_);
    throw std::runtime_error("weston's X window manager did not start: " + log());
  }
}

WestonDesktop::~WestonDesktop() { XCloseDisplay(x_); }

std::string WestonDesktop::log() const {
  return readFile(runtimeDir_.path() + "/weston.log") +
         readFile(runtimeDir_.path() + "/output.log");
}
