// DebugDrawer: turns Bullet's debug lines into green OpenGL lines.
#pragma once

#include <GL/gl.h>
#include <LinearMath/btIDebugDraw.h>

// The colour of every debug line (RGBA), a material since the lines are drawn lit.
inline float colliderMaterialDiffuse[4] = {0, 1, 0, 1};

class DebugDrawer : public btIDebugDraw {
 public:
  int debugMode = 0;

  // Immediate mode, one begin/end pair per line: the scene draws a few hundred lines a frame,
  // too few for batching to pay. Bullet's colours are ignored so every outline reads the same.
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& /*color*/) override {
    glBegin(GL_LINES);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, colliderMaterialDiffuse);
    glVertex3f(from.x(), from.y(), from.z());
    glVertex3f(to.x(), to.y(), to.z());
    glEnd();
  }

  // Goes through the virtual drawLine so that a subclass sees contact normals as lines too.
  void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                        int /*lifeTime*/, const btVector3& color) override {
    drawLine(pointOnB, pointOnB + normalOnB * distance, color);
  }

  // The program reports nothing; Bullet's warnings and texts are dropped.
  void reportErrorWarning(const char* /*warningString*/) override {}
  void draw3dText(const btVector3& /*location*/, const char* /*textString*/) override {}

  void setDebugMode(int mode) override { debugMode = mode; }
  int getDebugMode() const override { return debugMode; }

  // Clears every bit of flag if any of them is set, else sets them all, so a group of flags
  // switches as one.
  void toggleDebugFlag(int flag) {
    if ((debugMode & flag) != 0) {
      debugMode &= ~flag;
    } else {
      debugMode |= flag;
    }
  }
};

// Created and attached to the world by initPhysics, deleted by cleanUp.
extern DebugDrawer* debugDrawer;
