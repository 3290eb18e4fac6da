// Runs the real program for a period and reads its memory, CPU time and frames as it goes.
#include "sampled_run.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "files.h"
#include "private_display.h"
#include "wait.h"

namespace {

// The value of key ("VmRSS", "VmHWM") in /proc/PID/status, in KiB; -1 if it has none.
long statusKib(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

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

// Seconds with no trailing zeros, as a message names them.
std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

SampledRun sampleRun(SampleClock from, std::chrono::nanoseconds interval, int count,
                     const std::function<void(const RunSample&)>& onSample) {
  SampledRun run;
  const PrivateDisplay display;
  run.launch = monotonicNs();
  AppProcess app = AppProcess::ofThisBuild(display.name());
  if (!app.waitForWindow(kWindowTimeout) || !app.waitForFrames(1, kWindowTimeout)) {
    run.failure = "no frame within the start-up time: " + app.standardError();
    return run;
  }
  const std::int64_t start = from == SampleClock::fromLaunch ? run.launch : monotonicNs();
  std::vector<std::int64_t> frames = app.frameTimes();
  for (int i = 1; i <= count; ++i) {
    RunSample sample;
    sample.due = start + i * interval.count();
    sample.seconds = secondsBetween(start, sample.due);
    std::this_thread::sleep_for(std::chrono::nanoseconds(sample.due - monotonicNs()));
    if (!app.running()) {
      run.failure = "the program ended on its own after " + secondsText(sample.seconds) +
                    " s: " + app.standardError();
      return run;
    }
    sample.rssKib = statusKib(app.pid(), "VmRSS");
    sample.peakRssKib = statusKib(app.pid(), "VmHWM");
    sample.cpuSeconds = cpuSeconds(app.pid());
    const std::vector<std::int64_t> now = app.frameTimes();
    const double drawn = secondsBetween(frames.back(), now.back());
    sample.frames = now.size();
    sample.fps = drawn > 0 ? static_cast<double>(now.size() - frames.size()) / drawn : 0;
    run.samples.push_back(sample);
    if (onSample) onSample(sample);
    frames = now;
  }
  app.requestClose();
  run.exit = app.waitForExit(kExitTimeout);
  run.frameTimes = app.frameTimes();
  return run;
}
