// A private Xvfb server for one test process, so that windows of parallel tests never
// overlap and a test may stop its server without disturbing others.
#pragma once

#include <sys/types.h>

#include <string>

class PrivateDisplay {
 public:
  // Starts Xvfb on a free display number (Xvfb picks it) with one screen of the given size.
  explicit PrivateDisplay(int width = 1024, int height = 768);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display name, e.g. ":5".
  const std::string& name() const { return name_; }
  // Sets DISPLAY in this process's environment to this server.
  void exportToEnvironment() const;
  // Stops the server now and waits for its end: SIGTERM, so that it removes its socket and lock
  // file, and SIGKILL if it outlives the grace time (stopChild). Its clients lose their
  // connections as they would to a server that crashed. Later calls do nothing.
  void stop();

 private:
  pid_t pid_ = -1;
  std::string name_;
};
