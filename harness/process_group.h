// A helper program (a window manager, a compositor) run as the leader of its own process group,
// so that whatever it starts is stopped with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "spawn.h"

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
