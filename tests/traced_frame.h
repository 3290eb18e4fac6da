// The GL calls of one frame of the one_frame program, traced by apitrace.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline bool haveApitrace() { return std::system("command -v apitrace >/dev/null 2>&1") == 0; }

// The calls of one frame of the one_frame program, from its glClear to its buffer swap, as
// "name(arguments)" without apitrace's call numbers.
inline std::vector<std::string> tracedFrameCalls() {
  const std::string trace =
      ::testing::TempDir() + "one_frame_" + std::to_string(getpid()) + ".trace";
  const std::string dump = trace + ".txt";
  const std::string record =
      "timeout 60 apitrace trace -o '" + trace + "' '" REVIZA1_ONE_FRAME "' >/dev/null 2>&1";
  const std::string print =
      "timeout 60 apitrace dump --color=never '" + trace + "' > '" + dump + "'";
  const bool traced = std::system(record.c_str()) == 0 && std::system(print.c_str()) == 0;
  std::vector<std::string> calls;
  std::ifstream in(dump);
  bool inFrame = false;
  for (std::string line; traced && std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(0, 2, "//") == 0) continue;
    const std::string call = line.substr(space + 1);
    inFrame = inFrame || call.rfind("glClear(", 0) == 0;
    if (!inFrame) continue;
    calls.push_back(call);
    if (call.rfind("glXSwapBuffers(", 0) == 0) break;
  }
  std::remove(trace.c_str());
  std::remove(dump.c_str());
  return calls;
}
