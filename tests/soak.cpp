// Soak run: the real program alone on a private X server with the frame probe, for minutes. It
// prints its memory and frame rate every few seconds and fails unless the memory stays flat,
// the frames keep the tick rate and closing the window ends it with status 0.
// Usage: reviza1_soak seconds (CTest's soak entry: 120; scripts/soak: 1200 unless given).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sampled_run.h"

namespace {

// Seconds between samples: long enough that a sample holds ~300 frames, so one frame more or
// less moves the rate by under 0.5 %.
constexpr int kSoakInterval = 5;
// The samples of the first seconds are left out of the memory check: Mesa compiles its
// shaders and fills its caches during the first frames.
constexpr int kSoakWarmUp = 10;
// Allowed resident memory growth between the first and the last part of a run.
constexpr long kSoakMaxGrowthKib = 1024;
// Each tick re-arms the timer only after it has run, and a frame follows a tick, so frames
// can't come faster than 1000 / 16 = 62.5 per second (63 leaves room for the millisecond
// rounding of freeglut's timer clock). Tick and frame take ~1-2 ms and the loop wakes up ~1 ms
// late, so ~55-60 is normal; below 50 ticks are being delayed.
constexpr double kSoakMinFps = 50;
constexpr double kSoakMaxFps = 63;

int soakFailure(const std::string& what) {
  std::fprintf(stderr, "soak: FAIL: %s\n", what.c_str());
  return 1;
}

int soak(int seconds) {
  if (seconds < kSoakWarmUp + 4 * kSoakInterval) {
    std::fprintf(stderr, "soak: run for at least %d s\n", kSoakWarmUp + 4 * kSoakInterval);
    return 1;
  }
  std::printf("%8s %10s %10s %8s\n", "time/s", "RSS/KiB", "frames", "fps");
  // The clock starts at the first frame, so that the start-up is in no sample's rate.
  const SampledRun run =
      sampleRun(SampleClock::fromFirstFrame, std::chrono::seconds(kSoakInterval),
                seconds / kSoakInterval, [](const RunSample& s) {
                  std::printf("%8.0f %10ld %10zu %8.1f\n", s.seconds, s.rssKib, s.frames, s.fps);
                  std::fflush(stdout);
                });
  if (!run.failure.empty()) return soakFailure(run.failure);
  const std::vector<RunSample>& samples = run.samples;

  // Memory is compared over the first and the last minute, or the first and last quarter of a
  // run shorter than four minutes (after the warm-up), by the highest RSS in each.
  const double window = seconds >= 240 ? 60 : (seconds - kSoakWarmUp) / 4.0;
  long first = 0;
  long last = 0;
  double sum = 0;
  double lowest = samples.front().fps;
  double highest = samples.front().fps;
  for (const RunSample& s : samples) {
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
  std::printf("end after close: %s\n", run.exit.describe().c_str());

  int status = 0;
  if (last - first > kSoakMaxGrowthKib) status = soakFailure("memory grew");
  if (lowest < kSoakMinFps || highest > kSoakMaxFps)
    status = soakFailure("frame rate out of bounds");
  if (!run.exit.exitedWith(0))
    status = soakFailure(run.exit.describe() + " after the close request");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reviza1_soak seconds\n");
    return 2;
  }
  return soak(std::atoi(argv[1]));
}
