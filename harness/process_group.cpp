// Starts and stops a helper program's process group.
#include "process_group.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& logPath) {
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot open the log " + logPath);
  ChildSetup setup;
  setup.env = env;
  setup.output = logFd;
  setup.errors = logFd;
  setup.ownGroup = true;
  try {
    pid_ = spawnChild(argv, setup);
  } catch (...) {
    close(logFd);
    throw;
  }
  close(logFd);
  if (pid_ < 0) throw std::runtime_error("fork failed for " + argv[0]);
}

ProcessGroup::~ProcessGroup() { stopChild(pid_, true); }
