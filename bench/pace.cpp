// Pace run: the real program on a private X server with the frame probe, for the report. It
// prints its frames, pace against real time, start-up time and process cost as name=value lines,
// and fails unless closing the window ends the program with status 0.
// Usage: reviza1_pace [seconds], 10 unless given.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sampled_run.h"
#include "shell.h"
#include "wait.h"

namespace {

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

int pace(double seconds) {
  // One sample at the end of the period, on a clock from the launch: the run's wall time and
  // process cost include the start-up.
  const SampledRun run =
      sampleRun(SampleClock::fromLaunch,
                std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), 1);
  if (!run.failure.empty()) {
    std::fprintf(stderr, "reviza1_pace: %s\n", run.failure.c_str());
    return 1;
  }
  const RunSample& sampled = run.samples.back();

  // Frames after the sample belong to the closing and are left out.
  std::vector<std::int64_t> frames;
  for (const std::int64_t t : run.frameTimes) {
    if (t <= sampled.due) frames.push_back(t);
  }
  if (frames.size() < 2) {
    std::fprintf(stderr, "reviza1_pace: only %zu frames drawn\n", frames.size());
    return 1;
  }

  std::vector<double> periodsMs;
  for (std::size_t i = 1; i < frames.size(); ++i)
    periodsMs.push_back(static_cast<double>(frames[i] - frames[i - 1]) / 1e6);
  const double drawnWall = secondsBetween(frames.front(), frames.back());
  const double wall = sampled.seconds;
  std::printf("seconds=%.3f\n", wall);
  std::printf("frames=%zu\n", frames.size());
  std::printf("tick_ms=%u\n", tickMilliseconds);
  // Each tick posts one redisplay, so frames after the first stand for ticks.
  std::printf("pace=%.4f\n", static_cast<double>(frames.size() - 1) *
                                 static_cast<double>(tickSeconds) / drawnWall);
  std::printf("period_mean_ms=%.3f\n", drawnWall * 1e3 / static_cast<double>(periodsMs.size()));
  std::printf("period_median_ms=%.3f\n", percentile(periodsMs, 0.5));
  std::printf("period_p05_ms=%.3f\n", percentile(periodsMs, 0.05));
  std::printf("period_p95_ms=%.3f\n", percentile(periodsMs, 0.95));
  std::printf("period_max_ms=%.3f\n", percentile(periodsMs, 1));
  std::printf("first_frame_ms=%.1f\n", static_cast<double>(frames.front() - run.launch) / 1e6);
  std::printf("cpu_seconds=%.3f\n", sampled.cpuSeconds);
  std::printf("cpu_per_wall=%.4f\n", sampled.cpuSeconds / wall);
  std::printf("peak_rss_kib=%ld\n", sampled.peakRssKib);
  std::printf("exit=%s\n", run.exit.describe().c_str());
  // The run passes only if closing the window, as a window manager's close button does, ends
  // the program with status 0.
  if (!run.exit.exitedWith(0)) {
    std::fprintf(stderr, "reviza1_pace: %s after the close request\n", run.exit.describe().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return pace(argc > 1 ? std::atof(argv[1]) : 10); }
