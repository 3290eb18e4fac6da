// A helper program (a window manager, a compositor) run as the leader of its own process group,
// so that whatever it starts in turn is stopped with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
  bool running();

 private:
  pid_t pid_ = -1;
};

// This process's environment with entries ("NAME=value") added, each replacing any of its name.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries);

// For a child between fork and exec: the signal to receive when the parent (the test process)
// dies, so that nothing outlives a test that crashed or was killed on its timeout. Ends the
// child at once if the parent, whose pid is given, has already gone.
void dieWithParent(pid_t parent, int signal);

// Null-terminated pointers into strings, as execve takes argv and envp; valid while strings is.
std::vector<char*> execPointers(std::vector<std::string>& strings);
