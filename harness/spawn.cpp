// Starts, watches and stops the harness's child processes.
#include "spawn.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kGraceTime = std::chrono::seconds(5);

std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with entries added, each replacing any of its name.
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

// A program's path: a name with a slash as it is, else the first executable of that name on
// PATH. Looked up before fork, so that the child only has to exec.
std::string findProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    std::string candidate = dirs.substr(from, to - from) + "/" + program;
    if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  throw std::runtime_error(program + " not found on PATH");
}

// Null-terminated pointers into strings, as execve takes argv and envp; valid while strings is.
std::vector<char*> execPointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

pid_t spawnChild(const std::vector<std::string>& argv, const ChildSetup& setup) {
  // Everything the child needs is made before fork: after it, only exec-safe calls.
  const std::string program = findProgram(argv.at(0));
  std::vector<std::string> argStrings = argv;
  std::vector<std::string> envStrings = environmentWith(setup.env);
  std::vector<char*> args = execPointers(argStrings);
  std::vector<char*> envp = execPointers(envStrings);
  // Close-on-exec, like every descriptor the harness opens, so that children started by other
  // threads meanwhile do not inherit it; dup2 clears the flag on the copies the child keeps.
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) throw std::runtime_error("cannot open /dev/null");

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (setup.ownGroup) setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, setup.parentDeathSignal);
    // The parent may have gone before the signal was asked for.
    if (getppid() != parent) _exit(127);
    dup2(devNull, STDIN_FILENO);
    dup2(setup.output >= 0 ? setup.output : devNull, STDOUT_FILENO);
    dup2(setup.errors >= 0 ? setup.errors : devNull, STDERR_FILENO);
    if (setup.kept >= 0) fcntl(setup.kept, F_SETFD, 0);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  const int forkError = errno;
  close(devNull);
  if (pid < 0) return -forkError;
  // Set on both sides, so the group exists whichever runs first.
  if (setup.ownGroup) setpgid(pid, pid);
  return pid;
}

bool childRunning(pid_t pid) {
  if (pid <= 1) return false;
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void stopChild(pid_t pid, bool wholeGroup) {
  if (pid <= 1) return;
  const auto send = [&](int signal) { wholeGroup ? killpg(pid, signal) : kill(pid, signal); };
  send(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGraceTime;
  while (childRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  send(SIGKILL);
  waitpid(pid, nullptr, 0);
}
