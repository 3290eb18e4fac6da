// Application shell: opens the window, sets the global GL state and steps the world per tick.
#include "shell.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include "physics.h"
#include "render.h"

// Drawing-area size at creation, updated by every reshape.
int winW = 350;
int winH = 350;

namespace {

// freeglut gives its windows no WM_CLASS and has no call to set one, so docks and taskbars
// could not match the window to its desktop entry (StartupWMClass=ReviZA1). The new window's
// context is current, so GLX names its display and window. freeglut maps the window before
// glutCreateWindow returns, so a window manager sees the class arrive as a property change.
void setWindowClass() {
  char name[] = "reviza1";
  char className[] = "ReviZA1";
  XClassHint hint{name, className};
  XSetClassHint(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &hint);
}

}  // namespace

void initWindow(int* argc, char** argv) {
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  // Set after glutInit, so a -geometry option on the command line has no effect.
  glutInitWindowSize(winW, winH);
  glutInitWindowPosition(100, 100);
  glutCreateWindow("ReviZA1, FreeGLUT, C++");
  setWindowClass();

  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, light0Diffuse);
  // Given once while the modelview is still the identity, so the light stays fixed in eye
  // coordinates for the whole run.
  glLightfv(GL_LIGHT0, GL_POSITION, light0Direction);
  // The boxes are unit cubes under non-uniform scales; their normals need renormalising.
  glEnable(GL_NORMALIZE);
}

void stepScene() {
  // 0.016 s is shorter than the 1/60 s substep, so a tick runs one substep or, about one
  // tick in 25, none; the limit of 8 is never reached. Late ticks are not made up for.
  world->stepSimulation(0.016f, 8, 0.016666668f);
  // Right after the step, while the dispatcher still holds this step's manifolds.
  checkForCollisionEvents();
}

void timer(int /*value*/) {
  stepScene();
  glutPostRedisplay();
  glutTimerFunc(16, timer, 0);
}
