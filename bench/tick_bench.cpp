// Tick cost: the program's tick against a bare world step over a fresh scene's first ticks.
#include <benchmark/benchmark.h>

#include <chrono>

#include "physics.h"
#include "scene_run.h"
#include "shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds that one tick spends in the part under measurement.
using TimedTick = double (*)();

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double programTick() {
  const auto start = Clock::now();
  stepScene();
  return seconds(start);
}

// The same arguments as stepScene gives the world.
double worldStepTick() {
  const auto start = Clock::now();
  world->stepSimulation(tickSeconds, maxSubsteps, substepSeconds);
  return seconds(start);
}

// The whole tick runs, so the contact check sees the program's manifolds; only the check is
// timed.
double contactCheckTick() {
  world->stepSimulation(tickSeconds, maxSubsteps, substepSeconds);
  const auto start = Clock::now();
  checkForCollisionEvents();
  return seconds(start);
}

// The whole tick runs untimed and nothing is timed: the cost of the clock reads that every
// variant carries, to be taken off the others.
double clockTick() {
  stepScene();
  const auto start = Clock::now();
  return seconds(start);
}

// Every variant reads the clock twice per tick, which the clock variant measures alone. The
// scene is rebuilt outside the timed part of each iteration.
void ticks(benchmark::State& state, TimedTick tick) {
  for (auto _ : state) {
    resetScene();
    double total = 0;
    for (int i = 0; i < kSceneTicks; ++i) total += tick();
    state.SetIterationTime(total);
  }
  state.counters["ticks"] = kSceneTicks;
}

// A fixed count of fresh scenes per repetition: timed by the clock alone, the contact check's
// variant would run until its few microseconds per scene added up to the library's minimum
// time, rebuilding and stepping the scene untimed all along.
void scenes(benchmark::internal::Benchmark* bench) {
  bench->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(ticks, program, programTick)->Apply(scenes);
BENCHMARK_CAPTURE(ticks, worldStep, worldStepTick)->Apply(scenes);
BENCHMARK_CAPTURE(ticks, contactCheck, contactCheckTick)->Apply(scenes);
BENCHMARK_CAPTURE(ticks, clock, clockTick)->Apply(scenes);

}  // namespace

BENCHMARK_MAIN();
