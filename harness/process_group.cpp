// Starts, watches and stops a helper program's process group.
#include "process_group.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kGraceTime = std::chrono::seconds(5);

std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::string& o) {
      return envName(o) == envName(entry);
    });
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

std::vector<char*> execPointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

void dieWithParent(pid_t parent, int signal) {
  prctl(PR_SET_PDEATHSIG, signal);
  if (getppid() != parent) _exit(127);
}

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& logPath) {
  // Everything the child needs is built before fork: after it, only exec-safe calls.
  std::vector<std::string> argvStrings = argv;
  std::vector<std::string> envStrings = environmentWith(env);
  std::vector<char*> args = execPointers(argvStrings);
  std::vector<char*> envp = execPointers(envStrings);
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot open the log " + logPath);
  const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (inFd < 0) {
    close(logFd);
    throw std::runtime_error("cannot open /dev/null");
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(inFd);
    close(logFd);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    setpgid(0, 0);
    dieWithParent(parent, SIGKILL);
    dup2(inFd, STDIN_FILENO);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Set on both sides, so the group exists whichever runs first.
  setpgid(pid_, pid_);
  close(inFd);
  close(logFd);
}

ProcessGroup::~ProcessGroup() {
  // The group's id is the leader's pid; 0 or 1 would name this process's group or init.
  if (pid_ <= 1) return;
  killpg(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGraceTime;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever the leader left behind, and the leader itself if it ignored SIGTERM. Sent before
  // the leader is reaped: until then its pid, the group's id, cannot be given to another process.
  killpg(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool ProcessGroup::running() {
  if (pid_ <= 1) return false;
  siginfo_t info{};
  return waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}
