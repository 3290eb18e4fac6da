// height-trace: steps the scene without a window, tick by tick as the program's timer does, and
// prints the sphere's pose and the overlay's changes as CSV over the first ten simulated seconds.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "physics.h"
#include "shell.h"

// The first ten seconds of simulated time.
const int ticks = static_cast<int>(std::lround(10 / tickSeconds));

int main() {
  initPhysics();
  std::printf("tick,time,x,y,event\n");
  std::string shownText = outputText;
  for (int tick = 0; tick <= ticks; ++tick) {
    // Row 0 is the start pose; tick 1 is the one main runs itself before the event loop.
    if (tick > 0) stepScene();
    // The motion state, not the body, since that is the pose each frame draws.
    btTransform pose;
    sphereMotionState->getWorldTransform(pose);
    const char* event = "";
    if (outputText != shownText) {
      shownText = outputText;
      event = shownText.c_str();
    }
    std::printf("%d,%.3f,%.5f,%.5f,%s\n", tick,
                static_cast<double>(tick) * static_cast<double>(tickSeconds),
                static_cast<double>(pose.getOrigin().x()),
                static_cast<double>(pose.getOrigin().y()), event);
  }
  cleanUp();
  return 0;
}
