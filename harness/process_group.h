// Child processes of the harness: a helper program (a window manager, a compositor) run as the
// leader of its own process group, so that whatever it starts is stopped with it, and the
// start, wait, stop and log-reading steps every child of the harness shares.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// This process's environment with entries ("NAME=value") added, each replacing any of its name.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries);

// The value of the environment variable name, which the script setter sets for the test; throws
// saying so when it is unset or empty.
std::string requiredEnvironment(const char* name, const char* setter);

// For a child between fork and exec: the signal to receive when the parent (the test process)
// dies, so that nothing outlives a test that crashed or was killed on its timeout. Ends the
// child at once if the parent, whose pid is given, has already gone.
void dieWithParent(pid_t parent, int signal);

// Null-terminated pointers into strings, as execve takes argv and envp; valid while strings is.
std::vector<char*> execPointers(std::vector<std::string>& strings);

// Whether the child pid has not ended yet; an ended child is left unreaped, with its status.
// False for pid <= 1, which is never a child of ours.
bool childRunning(pid_t pid);

// Ends the child pid and reaps it: SIGTERM, a few seconds for it to clean up (an X server
// removes its socket and lock file), then SIGKILL. With wholeGroup the signals go to the
// process group the child leads, so whatever it started goes too; the SIGKILL is sent before
// the child is reaped, while its pid, the group's id, cannot yet be given to another process.
// Does nothing for pid <= 1: 0 or 1 would name this process's group or init.
void stopChild(pid_t pid, bool wholeGroup);

// The whole content of a file; empty if it cannot be read.
std::string readFile(const std::string& path);

class ProcessGroup {
 public:
  // Starts argv[0], searched in PATH, with this process's environment plus env ("NAME=value",
  // replacing an entry of the same name); stdin is /dev/null, stdout and stderr go to logPath.
  // The child is killed if the test process dies first.
  ProcessGroup(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& logPath);
  // Stops the whole group: SIGTERM, a few seconds for the leader to clean up, then SIGKILL.
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // False once the leader has ended; it is left unreaped until the destructor.
  bool running() const { return childRunning(pid_); }

 private:
  pid_t pid_ = -1;
};
