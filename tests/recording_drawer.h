// A debug drawer that keeps the lines the world sends instead of drawing them.
#pragma once

#include <vector>

#include "debug_drawer.h"
#include "physics.h"

struct Line {
  btVector3 from;
  btVector3 to;
  btVector3 colour;
};

// Bullet reaches drawLine only through btIDebugDraw, so overriding it here sees every line
// that the real drawer would turn into GL calls, contact normals included.
class RecordingDrawer : public DebugDrawer {
 public:
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override {
    lines.push_back({from, to, colour});
  }

  std::vector<Line> lines;
};

// The lines of one debug drawing of the world in the mode initPhysics gave the real drawer,
// which is put back afterwards.
inline std::vector<Line> linesOfOneDebugDraw() {
  RecordingDrawer recorder;
  recorder.setDebugMode(debugDrawer->getDebugMode());
  world->setDebugDrawer(&recorder);
  world->debugDrawWorld();
  world->setDebugDrawer(debugDrawer);
  return recorder.lines;
}
