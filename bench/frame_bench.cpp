// Frame cost: one draw of the program's window on llvmpipe, with and without the debug lines.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "debug_drawer.h"
#include "gl_window.h"
#include "physics.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"

namespace {

// The sphere rolling on the lower platform: an ordinary frame of the run.
constexpr int kSettleTicks = 200;

// glFinish makes the rendering of the frame part of its cost: without it the swap could leave
// rasterisation pending. The process CPU time counts llvmpipe's threads as well.
void frame(benchmark::State& state, bool debugLines) {
  world->setDebugDrawer(debugLines ? debugDrawer : nullptr);
  for (auto _ : state) {
    draw();
    glFinish();
  }
  world->setDebugDrawer(debugDrawer);
}

BENCHMARK_CAPTURE(frame, withDebugLines, true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, withoutDebugLines, false)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // llvmpipe reads it when the context is made: one rendering thread, so the CPU time per
  // frame does not depend on how the work is spread over the machine's cores.
  setenv("LP_NUM_THREADS", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    GlWindow window;
    resetScene();
    for (int i = 0; i < kSettleTicks; ++i) stepScene();
    resize(winW, winH);
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  endScene();
  return 0;
}
