// height-trace: steps the scene without a window, tick by tick as the program's timer does, and
// prints the sphere's pose and the overlay's changes as CSV over the first ten simulated seconds.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <string>

#include "physics.h"
#include "scene_run.h"
#include "shell.h"

int main() {
  resetScene();
  std::printf("tick,time,x,y,event\n");
  std::string shownText = outputText;
  // Row 0 is the start pose.
  runTicks(kTenSecondTicks, [&](int tick) {
    const btTransform pose = drawnSpherePose();
    const char* event = "";
    if (outputText != shownText) {
      shownText = outputText;
      event = shownText.c_str();
    }
    std::printf("%d,%.3f,%.5f,%.5f,%s\n", tick,
                static_cast<double>(tick) * static_cast<double>(tickSeconds),
                static_cast<double>(pose.getOrigin().x()),
                static_cast<double>(pose.getOrigin().y()), event);
  });
  endScene();
  return 0;
}
