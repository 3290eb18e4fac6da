// What /proc says of a running child: its memory, for the pace run and the soak.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

// The value of key ("VmRSS", "VmHWM") in /proc/PID/status, in KiB; -1 if it has none.
inline long statusKib(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}
