// Rendering: draws one frame from the bodies' motion states, the overlay and the debug lines.
#include "render.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "physics.h"

// Rendering globals: the drawing-area size, updated by every reshape, and the material tables.
int winW = 350;
int winH = 350;

float floorMaterialDiffuse[4] = {0.55f, 0.64f, 0.36f, 1};
float sphereMaterialDiffuse[4] = {0.06f, 0.29f, 0.65f, 1};
float platformMaterialDiffuse[4] = {0.74f, 0.53f, 0.19f, 1};
float textMaterialDiffuse[4] = {1, 1, 1, 1};

void resize(int w, int h) {
  // Kept so that every frame, which calls resize with these, fills the whole window.
  winW = w;
  winH = h;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A height of 0 gives an infinite (or NaN) aspect; GLU takes it and the frame is empty.
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  gluPerspective(camera.fovY, aspect, camera.zNear, camera.zFar);
}

// By value: draw hands over a copy of outputText, a snapshot of the line for this frame.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void drawText(float x, float y, std::string text) {
  // A 100 x 100 grid over the viewport with y growing downwards from its top edge.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 100, 100, 0, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, textMaterialDiffuse);
  glScalef(2, 2, 2);
  glRasterPos2f(x, y);
  glutBitmapString(GLUT_BITMAP_9_BY_15, reinterpret_cast<const unsigned char*>(text.c_str()));
}

namespace {

// Pushes a matrix with the body's material and pose; the caller draws the solid and pops.
void beginSolid(btRigidBody* body, const float* material) {
  glPushMatrix();
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  // Drawn from the motion state: Bullet moves its pose on by exactly one tick every tick, one
  // substep behind the body's transform, which stands still on a tick without a substep
  // (docs/how-it-works.md, "Interpolation").
  btTransform pose;
  body->getMotionState()->getWorldTransform(pose);
  float matrix[16];
  pose.getOpenGLMatrix(matrix);
  glMultMatrixf(matrix);
}

// A unit cube scaled to the box's full extents; GL_NORMALIZE keeps its lighting right.
void drawBox(btRigidBody* body, const float* material, float width, float height, float depth) {
  beginSolid(body, material);
  glScalef(width, height, depth);
  glutSolidCube(1.0);
  glPopMatrix();
}

}  // namespace

// The stages and why they come in this order: docs/how-it-works.md, "One frame, in order".
void draw() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Drawn first, but at window depth 0.55 against a depth buffer cleared to 1, so only
  // geometry nearer than about 0.22 to the eye could cover it.
  glDisable(GL_LIGHTING);
  drawText(5, 5, outputText);
  glEnable(GL_LIGHTING);

  resize(winW, winH);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.centre[0], camera.centre[1],
            camera.centre[2], camera.up[0], camera.up[1], camera.up[2]);

  beginSolid(sphereRigidBody, sphereMaterialDiffuse);
  glutSolidSphere(sphereRadius, 32, 16);
  glPopMatrix();
  drawBox(floorRigidBody, floorMaterialDiffuse, floorWidth, floorHeight, floorDepth);
  drawBox(firstPlatformRigidBody, platformMaterialDiffuse, firstPlatformWidth, firstPlatformHeight,
          firstPlatformDepth);
  drawBox(secondPlatformRigidBody, platformMaterialDiffuse, secondPlatformWidth,
          secondPlatformHeight, secondPlatformDepth);

  world->debugDrawWorld();
  glutSwapBuffers();
}
