// Starts and stops a private Xvfb for a test process.
#include "private_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "process_group.h"

PrivateDisplay::PrivateDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // SIGTERM, so that the server removes its lock file and socket.
    dieWithParent(parent, SIGTERM);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::freopen("/dev/null", "w", stderr);
    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects during the reset is refused, which a test would misread as a program failure.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset",
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() { kill(); }

void PrivateDisplay::exportToEnvironment() const { setenv("DISPLAY", name_.c_str(), 1); }

void PrivateDisplay::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
