// Tick driver: the first ticks of a fresh scene, run once, for callgrind's instruction counts.
#include "scene_reset.h"
#include "shell.h"

int main() {
  resetScene();
  for (int i = 0; i < kSceneTicks; ++i) stepScene();
  cleanUp();
  return 0;
}
