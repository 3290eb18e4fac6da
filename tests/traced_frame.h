// The GL calls of one frame of the one_frame program, traced by apitrace.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apitrace_calls.h"

// The calls of one frame of the one_frame program, from its glClear to its buffer swap, as
// recordedCalls shows them.
inline std::vector<std::string> tracedFrameCalls() {
  const std::string trace =
      ::testing::TempDir() + "one_frame_" + std::to_string(getpid()) + ".trace";
  const std::string record =
      "timeout 60 apitrace trace -o '" + trace + "' '" REVIZA1_ONE_FRAME "' >/dev/null 2>&1";
  std::vector<std::string> calls;
  if (std::system(record.c_str()) == 0) calls = recordedCalls(trace);
  std::remove(trace.c_str());
  const auto first = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.rfind("glClear(", 0) == 0;
  });
  const auto swap = std::find_if(first, calls.end(), [](const std::string& call) {
    return call.rfind("glXSwapBuffers(", 0) == 0;
  });
  return {first, swap == calls.end() ? swap : swap + 1};
}
