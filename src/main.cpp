// Program entry: opens the window, builds the scene and hands control to freeglut.
#include <GL/freeglut.h>

#include "physics.h"
#include "render.h"
#include "shell.h"

int main(int argc, char** argv) {
  initWindow(&argc, argv);
  // Safe before the scene exists: freeglut calls no display callback before its main loop.
  glutDisplayFunc(draw);
  initPhysics();
  // The first tick, run here: 0.016 s is less than one substep, so nothing moves yet.
  timer(0);
  glutReshapeFunc(resize);
  // With freeglut's default close action the process ends inside the loop; the lines below
  // run only if the loop ever returns.
  glutMainLoop();
  cleanUp();
  return 0;
}
