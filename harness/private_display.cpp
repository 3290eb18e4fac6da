// Starts and stops a private Xvfb for a test process.
#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "spawn.h"

namespace {

// Generous: a server starts in well under a second, but the suite starts dozens at once on a
// loaded machine.
constexpr std::chrono::seconds kServerStartTimeout{30};

// Reads the display number Xvfb writes once it accepts connections: "" if the server ended
// (end of file) or the time ran out.
std::string readDisplayNumber(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kServerStartTimeout;
  std::string number;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return "";
    char c = 0;
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

PrivateDisplay::PrivateDisplay(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Close-on-exec, so that children other threads start meanwhile hold no end of the pipe (a
  // write end held elsewhere would keep the read below from ever seeing the server's end).
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ChildSetup setup;
  setup.kept = fds[1];
  // SIGTERM, so that the server removes its lock file and socket.
  setup.parentDeathSignal = SIGTERM;
  // -noreset: by default the server resets when its last client leaves, and a client that
  // connects during the reset is refused, which a test would misread as a program failure.
  pid_t pid = -1;
  try {
    pid = spawnChild({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-noreset", "-nolisten", "tcp"},
                     setup);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    throw std::runtime_error("fork failed for Xvfb");
  }
  pid_ = pid;
  const std::string number = readDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    // The destructor does not run for a constructor that throws: the server is reaped here.
    stop();
    throw std::runtime_error("Xvfb did not start within " +
                             std::to_string(kServerStartTimeout.count()) + " s");
  }
  name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() { stop(); }

void PrivateDisplay::exportToEnvironment() const { setenv("DISPLAY", name_.c_str(), 1); }

void PrivateDisplay::stop() {
  stopChild(pid_, false);
  pid_ = -1;
}
