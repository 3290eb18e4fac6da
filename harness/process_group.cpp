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
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// How long stopChild waits between SIGTERM and SIGKILL.
constexpr auto kGraceTime = std::chrono::seconds(5);

// "HOME=/tmp/a" gives "HOME"; an entry without '=' gives the whole string.
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::string& o) {
      // Whole names are compared, so an entry for HOME leaves HOMEPAGE alone.
      return envName(o) == envName(entry);
    });
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

// Not const, because exec takes char* and data() must be writable. Short strings may keep their
// text inside the string object, so the vector must not grow or move its elements while the
// pointers are in use.
std::vector<char*> execPointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

void dieWithParent(pid_t parent, int signal) {
  prctl(PR_SET_PDEATHSIG, signal);
  // Checked after prctl: a parent that died before the call would send no signal, but the child
  // then already has another parent.
  if (getppid() != parent) _exit(127);
}

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& logPath) {
  // Everything the child needs is built before fork: after it, only exec-safe calls.
  std::vector<std::string> argvStrings = argv;
  std::vector<std::string> envStrings = environmentWith(env);
  std::vector<char*> args = execPointers(argvStrings);
  std::vector<char*> envp = execPointers(envStrings);
  // Close-on-exec covers only this descriptor; the dup2 copies in the child lack the flag and stay
  // open in the program.
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot open the log " + logPath);
  const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (inFd < 0) {
    close(logFd);
    throw std::runtime_error("cannot open /dev/null");
  }
  // Taken before fork, since the child needs the pid to compare with getppid().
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
    // Reached only if exec failed. The constructor does not report that; running() turns false
    // instead. _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // Set on both sides, so the group exists whichever runs first.
  setpgid(pid_, pid_);
  close(inFd);
  close(logFd);
}

ProcessGroup::~ProcessGroup() { stopChild(pid_, true); }

bool childRunning(pid_t pid) {
  if (pid <= 1) return false;
  siginfo_t info{};
  // With WNOHANG, a child that has not ended leaves si_pid at 0; WNOWAIT keeps an ended one
  // waitable for stopChild.
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void stopChild(pid_t pid, bool wholeGroup) {
  if (pid <= 1) return;
  const auto send = [&](int signal) { wholeGroup ? killpg(pid, signal) : kill(pid, signal); };
  send(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGraceTime;
  // Only the leader is watched, so the wait can end while other members of the group still run.
  while (childRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sent even when the leader ended in time, to reach members that outlived it.
  send(SIGKILL);
  // Frees the pid, so the caller must not use it again.
  waitpid(pid, nullptr, 0);
}

std::string requiredEnvironment(const char* name, const char* setter) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set; " + setter + " sets it");
  }
  return value;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that did not open inserts nothing, which leaves the text empty.
  text << in.rdbuf();
  return text.str();
}
