// Child processes of the harness: the one way every child (the program, a desktop's helper,
// an X server) is started, and the running check and bounded stop they all share.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

// How a child is set up between fork and exec. Its standard input is /dev/null.
struct ChildSetup {
  // Entries ("NAME=value") added to this process's environment, each replacing any of its name.
  std::vector<std::string> env;
  // Where the child's standard output and error go; /dev/null for -1.
  int output = -1;
  int errors = -1;
  // One more descriptor the child keeps under its number (Xvfb's -displayfd), or -1.
  int kept = -1;
  // Leads a process group of its own, so that whatever it starts is signalled with it.
  bool ownGroup = false;
  // Sent to the child when this process dies, so that nothing outlives a test that crashed or
  // was killed on its timeout.
  int parentDeathSignal = SIGKILL;
};

// Starts argv[0], a path or a name looked up in PATH, with argv. The child's pid, or -errno when
// fork fails. Throws when the name is not on PATH or /dev/null cannot be opened.
pid_t spawnChild(const std::vector<std::string>& argv, const ChildSetup& setup);

// Whether the child pid has not ended yet; an ended child is left unreaped, with its status.
// False for pid <= 1, which is never a child of ours.
bool childRunning(pid_t pid);

// Ends the child pid and reaps it: SIGTERM, a few seconds for it to clean up (an X server
// removes its socket and lock file), then SIGKILL. With wholeGroup the signals go to the
// process group the child leads, so whatever it started goes too; the SIGKILL is sent before
// the child is reaped, while its pid, the group's id, cannot yet be given to another process.
// Does nothing for pid <= 1: 0 or 1 would name this process's group or init.
void stopChild(pid_t pid, bool wholeGroup);
