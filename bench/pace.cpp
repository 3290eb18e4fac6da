// Pace run: the real program on a private X server for a while, with the frame probe; prints
// its frames, pace against real time, start-up time and process cost as name=value lines.
// Usage: reviza1_pace [seconds], 10 unless given.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "private_display.h"

namespace {

constexpr double kSimulatedSecondsPerTick = 0.016;
constexpr const char* kTitle = "ReviZA1, FreeGLUT, C++";

// The clock the frame probe writes, so launch and frames compare directly.
long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void sleepUntil(long long ns) {
  const timespec until{static_cast<time_t>(ns / 1000000000LL),
                       static_cast<long>(ns % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 if the process had not ended by the deadline (it is then killed).
int waitFor(pid_t pid, long long deadlineNs) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (monotonicNs() > deadlineNs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// utime + stime of the process, all its threads, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  PrivateDisplay display;
  display.exportToEnvironment();
  char logPath[] = "/tmp/reviza1_pace_XXXXXX";
  close(mkstemp(logPath));

  const long long launch = monotonicNs();
  const pid_t pid = spawn({REVIZA1_BINARY}, {std::string("LD_PRELOAD=") + REVIZA1_FRAME_PROBE,
                                             std::string("REVIZA1_FRAME_LOG=") + logPath});
  const long long sampled = launch + static_cast<long long>(seconds * 1e9);
  sleepUntil(sampled);
  const double cpu = cpuSeconds(pid);
  const long peakKib = statusKib(pid, "VmHWM");

  const int closeStatus =
      waitFor(spawn({REVIZA1_CLOSE_WINDOW, kTitle}, {}), sampled + 5000000000LL);
  const int exitStatus = waitFor(pid, sampled + 10000000000LL);

  // Frames after the sample belong to the closing and are left out.
  std::vector<long long> frames;
  std::ifstream log(logPath);
  for (long long t; log >> t;) {
    if (t <= sampled) frames.push_back(t);
  }
  std::remove(logPath);
  if (frames.size() < 2) {
    std::fprintf(stderr, "reviza1_pace: only %zu frames drawn\n", frames.size());
    return 1;
  }

  std::vector<double> periodsMs;
  for (std::size_t i = 1; i < frames.size(); ++i)
    periodsMs.push_back((frames[i] - frames[i - 1]) / 1e6);
  const double drawnWall = (frames.back() - frames.front()) / 1e9;
  const double wall = (sampled - launch) / 1e9;
  std::printf("seconds=%.3f\n", wall);
  std::printf("frames=%zu\n", frames.size());
  // Each tick posts one redisplay, so frames after the first stand for ticks.
  std::printf("pace=%.4f\n",
              static_cast<double>(frames.size() - 1) * kSimulatedSecondsPerTick / drawnWall);
  std::printf("period_mean_ms=%.3f\n", drawnWall * 1e3 / static_cast<double>(periodsMs.size()));
  std::printf("period_median_ms=%.3f\n", percentile(periodsMs, 0.5));
  std::printf("period_p05_ms=%.3f\n", percentile(periodsMs, 0.05));
  std::printf("period_p95_ms=%.3f\n", percentile(periodsMs, 0.95));
  std::printf("period_max_ms=%.3f\n", percentile(periodsMs, 1));
  std::printf("first_frame_ms=%.1f\n", (frames.front() - launch) / 1e6);
  std::printf("cpu_seconds=%.3f\n", cpu);
  std::printf("cpu_per_wall=%.4f\n", cpu / wall);
  std::printf("peak_rss_kib=%ld\n", peakKib);
  std::printf("close_status=%d\n", closeStatus);
  std::printf("exit_status=%d\n", exitStatus);
  return exitStatus == 0 && closeStatus == 0 ? 0 : 1;
}
