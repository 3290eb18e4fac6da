// Pace and soak runs: the real program on a private X server with the frame probe. The pace run
// prints its frames, pace against real time, start-up time and process cost as name=value
// lines; the soak run prints its memory and frame rate every few seconds and fails unless the
// memory stays flat, the frames keep the tick rate and closing the window ends it cleanly.
// Usage: reviza1_pace [seconds], 10 unless given; reviza1_pace --soak seconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "files.h"
#include "private_display.h"
#include "shell.h"

namespace {

// Seconds between soak samples: long enough that a sample holds ~300 frames, so one frame more
// or less moves the rate by under 0.5 %.
constexpr int kSoakInterval = 5;
// The samples of the first seconds are left out of the memory check: Mesa compiles its
// shaders and fills its caches during the first frames.
constexpr int kSoakWarmUp = 10;
// Allowed resident memory growth between the first and the last part of a soak run.
constexpr long kSoakMaxGrowthKib = 1024;
// Each tick re-arms the timer only after it has run, and a frame follows a tick, so frames
// can't come faster than 1000 / tickMilliseconds = 62.5 per second (63 leaves room for the
// millisecond rounding of freeglut's timer clock). Tick and frame take ~1-2 ms and the loop
// wakes up ~1 ms late, so ~55-60 is normal; below 50 ticks are being delayed.
constexpr double kSoakMinFps = 50;
constexpr double kSoakMaxFps = 63;

// utime + stime of the process, all its threads, in seconds.
double cpuSeconds(pid_t pid) {
  const std::string line = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold spaces; the fields after it are plain numbers,
  // utime and stime being the 12th and 13th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long statusKib(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Closes the window as a window manager's close button does; the run passes only if the
// program then ends with status 0.
Exit closeWindow(AppProcess& app) {
  if (app.waitForWindow(kStartTimeout)) app.requestClose();
  return app.waitForExit(kExitTimeout);
}

int pace(double seconds) {
  const PrivateDisplay display;

  const std::int64_t launch = monotonicNs();
  AppProcess app(display.name(), {});
  const std::int64_t sampled = launch + static_cast<std::int64_t>(seconds * 1e9);
  std::this_thread::sleep_for(std::chrono::nanoseconds(sampled - monotonicNs()));
  const double cpu = cpuSeconds(app.pid());
  const long peakKib = statusKib(app.pid(), "VmHWM");
  const Exit exit = closeWindow(app);

  // Frames after the sample belong to the closing and are left out.
  std::vector<std::int64_t> frames;
  for (const std::int64_t t : app.frameTimes()) {
    if (t <= sampled) frames.push_back(t);
  }
  if (frames.size() < 2) {
    std::fprintf(stderr, "reviza1_pace: only %zu frames drawn\n", frames.size());
    return 1;
  }

  std::vector<double> periodsMs;
  for (std::size_t i = 1; i < frames.size(); ++i)
    periodsMs.push_back(static_cast<double>(frames[i] - frames[i - 1]) / 1e6);
  const double drawnWall = secondsBetween(frames.front(), frames.back());
  const double wall = secondsBetween(launch, sampled);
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
  std::printf("first_frame_ms=%.1f\n", static_cast<double>(frames.front() - launch) / 1e6);
  std::printf("cpu_seconds=%.3f\n", cpu);
  std::printf("cpu_per_wall=%.4f\n", cpu / wall);
  std::printf("peak_rss_kib=%ld\n", peakKib);
  std::printf("exit=%s\n", exit.describe().c_str());
  if (!exit.exitedWith(0)) {
    std::fprintf(stderr, "reviza1_pace: %s after the close request\n", exit.describe().c_str());
    return 1;
  }
  return 0;
}

struct SoakSample {
  int seconds;
  long rssKib;
  double fps;
};

int soakFailure(const std::string& what) {
  std::fprintf(stderr, "soak: FAIL: %s\n", what.c_str());
  return 1;
}

int soak(int seconds) {
  if (seconds < kSoakWarmUp + 4 * kSoakInterval) {
    std::fprintf(stderr, "soak: run for at least %d s\n", kSoakWarmUp + 4 * kSoakInterval);
    return 1;
  }
  const PrivateDisplay display;
  AppProcess app(display.name(), {});
  if (!app.waitForFrames(1, kStartTimeout))
    return soakFailure("no frame within the start-up time: " + app.standardError());

  std::printf("%8s %10s %10s %8s\n", "time/s", "RSS/KiB", "frames", "fps");
  std::vector<SoakSample> samples;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::int64_t> frames = app.frameTimes();
  for (int elapsed = kSoakInterval; elapsed <= seconds; elapsed += kSoakInterval) {
    std::this_thread::sleep_until(start + std::chrono::seconds(elapsed));
    if (!app.running()) {
      return soakFailure("the program ended on its own after " + std::to_string(elapsed) +
                         " s: " + app.standardError());
    }
    const long rss = statusKib(app.pid(), "VmRSS");
    const std::vector<std::int64_t> now = app.frameTimes();
    // The rate comes from the probe's own timestamps, so this loop's sleeping does not bias it.
    const double drawn = secondsBetween(frames.back(), now.back());
    const double fps = drawn > 0 ? static_cast<double>(now.size() - frames.size()) / drawn : 0;
    std::printf("%8d %10ld %10zu %8.1f\n", elapsed, rss, now.size(), fps);
    std::fflush(stdout);
    samples.push_back({elapsed, rss, fps});
    frames = now;
  }
  const Exit exit = closeWindow(app);

  // Memory is compared over the first and the last minute, or the first and last quarter of a
  // run shorter than four minutes (after the warm-up), by the highest RSS in each.
  const double window = seconds >= 240 ? 60 : (seconds - kSoakWarmUp) / 4.0;
  long first = 0;
  long last = 0;
  double sum = 0;
  double lowest = samples.front().fps;
  double highest = samples.front().fps;
  for (const SoakSample& s : samples) {
    if (s.seconds > kSoakWarmUp && s.seconds <= kSoakWarmUp + window)
      first = std::max(first, s.rssKib);
    if (s.seconds > seconds - window) last = std::max(last, s.rssKib);
    sum += s.fps;
    lowest = std::min(lowest, s.fps);
    highest = std::max(highest, s.fps);
  }
  std::printf(
      "RSS: %ld KiB at start, %ld KiB at end, peak %ld KiB in the first %g s after warm-up, "
      "%ld KiB in the last %g s (growth %+ld KiB, bound %ld)\n",
      samples.front().rssKib, samples.back().rssKib, first, window, last, window, last - first,
      kSoakMaxGrowthKib);
  std::printf("fps: mean %.1f, min %.1f, max %.1f over %zu samples (bounds %g..%g)\n",
              sum / static_cast<double>(samples.size()), lowest, highest, samples.size(),
              kSoakMinFps, kSoakMaxFps);
  std::printf("end after close: %s\n", exit.describe().c_str());

  int status = 0;
  if (last - first > kSoakMaxGrowthKib) status = soakFailure("memory grew");
  if (lowest < kSoakMinFps || highest > kSoakMaxFps)
    status = soakFailure("frame rate out of bounds");
  if (!exit.exitedWith(0)) status = soakFailure(exit.describe() + " after the close request");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--soak") {
    if (argc != 3) {
      std::fprintf(stderr, "usage: reviza1_pace --soak seconds\n");
      return 2;
    }
    return soak(std::atoi(argv[2]));
  }
  return pace(argc > 1 ? std::atof(argv[1]) : 10);
}
