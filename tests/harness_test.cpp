// The harness's child handling: an end is reaped once, no wait or kill ever reaches a process
// that is not the child, however often it is asked and even when fork failed, and a server
// that fails to start is reaped before the failure is reported.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "app_process.h"
#include "private_display.h"

namespace {

// A display that no server answers: the program ends at once with the toolkit's error.
const char kNoDisplay[] = ":987654";

// Exit statuses of the isolated checks.
enum Outcome : std::uint8_t {
  kPassed = 0,
  kWrongEnd = 1,
  kBystanderHit = 2,
  kStarted = 3,
  kNoNamespace = 77
};

// Runs check in the first process of a PID namespace of its own, as user nobody if asked (and
// started as root), beside a bystander of the same user: a child that only waits to be killed. A
// stray kill(-1) or kill(0) from check can then reach only the namespace's processes, never the
// machine's, and a stray waitpid(-1) would reap the bystander; either is seen, as the bystander is
// gone. Returns check's outcome.
int runBesideBystander(bool asNobody, const std::function<Outcome()>& check) {
  const pid_t outer = fork();
  if (outer == 0) {
    // Unprivileged, a user namespace makes the PID namespace possible. A mount namespace of its
    // own lets the first process mount the new namespace's /proc: with another namespace's, a
    // sanitized program's leak check finds its threads under ids that are not its own, and fails.
    const int namespaces = CLONE_NEWPID | CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
    if (unshare(namespaces) != 0) _exit(kNoNamespace);
    const pid_t first = fork();
    if (first == 0) {
      // Private first, so the new /proc stays in this namespace. "/" may be no mount point (a
      // chroot), while /proc always is.
      if (mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        _exit(kNoNamespace);
      }
      if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
      const pid_t bystander = fork();
      if (bystander == 0) {
        pause();
        _exit(0);
      }
      Outcome outcome = check();
      if (bystander > 0) {
        if (waitpid(bystander, nullptr, WNOHANG) != 0) outcome = kBystanderHit;
        kill(bystander, SIGKILL);
        waitpid(bystander, nullptr, 0);
      }
      _exit(outcome);
    }
    int status = 0;
    if (first < 0 || waitpid(first, &status, 0) != first || !WIFEXITED(status)) _exit(100);
    _exit(WEXITSTATUS(status));
  }
  int status = 0;
  if (outer < 0 || waitpid(outer, &status, 0) != outer || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool sameEnd(const Exit& a, const Exit& b) { return a.kind == b.kind && a.value == b.value; }

TEST(AppProcessTest, SecondWaitForExitReportsTheSameEndAndSignalsNoOne) {
  const int outcome = runBesideBystander(false, [] {
    AppProcess app = AppProcess::ofThisBuild(kNoDisplay);
    const Exit first = app.waitForExit(kExitTimeout);
    if (!first.exitedWith(1)) return kWrongEnd;
    if (!sameEnd(app.waitForExit(kExitTimeout), first) || app.pid() != -1) return kWrongEnd;
    return kPassed;
  });
  if (outcome == kNoNamespace) GTEST_SKIP() << "no PID namespace can be made here";
  EXPECT_EQ(outcome, kPassed);
}

// With no process left to fork (RLIMIT_NPROC 0, which binds only a user other than root),
// the object holds no child; waiting, asking and destroying it touch nothing else.
TEST(AppProcessTest, AfterAFailedForkNothingIsWaitedForOrKilled) {
  const int outcome = runBesideBystander(true, [] {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return kStarted;
    {
      AppProcess app = AppProcess::ofThisBuild(kNoDisplay);
      if (app.pid() != -1 || app.running()) return kStarted;
      for (int call = 0; call < 2; ++call) {
        const Exit exit = app.waitForExit(kExitTimeout);
        if (exit.kind != Exit::Kind::notStarted || exit.value != EAGAIN) return kWrongEnd;
      }
    }
    return kPassed;
  });
  if (outcome == kNoNamespace) GTEST_SKIP() << "no PID namespace can be made here";
  EXPECT_EQ(outcome, kPassed);
}

// The children of this (single-threaded) process that are not reaped yet, zombies included.
std::string unreapedChildren() {
  std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
  std::string pids;
  std::getline(list, pids);
  return pids;
}

// Xvfb aborts on a screen of 0 x 0 before it accepts connections, so it never writes its
// display number.
TEST(PrivateDisplayTest, ServerDyingAtStartIsReapedAndReported) {
  ASSERT_EQ(unreapedChildren(), "");
  EXPECT_THROW(PrivateDisplay(0, 0), std::runtime_error);
  EXPECT_EQ(unreapedChildren(), "");
}

}  // namespace
