// Tick driver: the first ticks of a fresh scene, run once, for callgrind's instruction counts.
#include "scene_run.h"
#include "shell.h"

int main() {
  resetScene();
  for (int i = 0; i < kSceneTicks; ++i) stepScene();
  endScene();
  return 0;
}
