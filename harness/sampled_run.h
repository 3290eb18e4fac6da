// A timed run of the real program, sampled as it goes: the pace run's and the soak's measurement.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app_process.h"

// Where the samples' clock starts. From the launch, the period includes the start-up (as the
// pace run's process cost and wall time do); from the first frame, the start-up is over before
// the clock starts (the soak's rates are of a program already drawing).
enum class SampleClock : std::uint8_t { fromLaunch, fromFirstFrame };

// The program as /proc and the frame probe show it at one instant.
struct RunSample {
  // Seconds since the clock started, and the monotonic nanoseconds, when the sample was due.
  double seconds = 0;
  std::int64_t due = 0;
  // VmRSS and VmHWM of /proc/PID/status.
  long rssKib = 0;
  long peakRssKib = 0;
  // utime + stime of the process, all its threads.
  double cpuSeconds = 0;
  // Buffer swaps so far, and their rate since the sample before (the first: since the first
  // frame had been drawn), from the probe's own timestamps so that oversleeping does not bias it.
  std::size_t frames = 0;
  double fps = 0;
};

struct SampledRun {
  // Monotonic nanoseconds just before the program was started.
  std::int64_t launch = 0;
  std::vector<RunSample> samples;
  // Every buffer swap, the closing's among them, read once the program has ended.
  std::vector<std::int64_t> frameTimes;
  // The end after the close request; a run that stopped short makes none, and the program is
  // killed when sampleRun returns.
  Exit exit{Exit::Kind::notStarted};
  // Why the run stopped before its last sample (no first frame in time, or the program ended
  // on its own), with the program's standard error; empty for a whole run.
  std::string failure;
};

// Starts this build's program on a private X server with the frame probe, waits for its first
// frame, takes count samples interval apart on the clock that from names, handing each to
// onSample as it is taken, and then closes the window as a window manager's close button does.
SampledRun sampleRun(SampleClock from, std::chrono::nanoseconds interval, int count,
                     const std::function<void(const RunSample&)>& onSample = {});
