// Pace run: the real program on a private X server with the frame probe, for the report. It
// prints its frames, pace against real time, start-up time and process cost as name=value lines,
// and fails unless closing the window ends the program with status 0.
// Usage: reviza1_pace [seconds], 10 unless given.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "files.h"
#include "private_display.h"
#include "process_status.h"
#include "shell.h"

namespace {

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

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Closes the window as a window manager's close button does; the run passes only if the
// program then ends with status 0.
Exit closeWindow(AppProcess& app) {
  if (app.waitForWindow(kWindowTimeout)) app.requestClose();
  return app.waitForExit(kExitTimeout);
}

int pace(double seconds) {
  const PrivateDisplay display;

  const std::int64_t launch = monotonicNs();
  AppProcess app = AppProcess::ofThisBuild(display.name());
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

}  // namespace

int main(int argc, char** argv) { return pace(argc > 1 ? std::atof(argv[1]) : 10); }
