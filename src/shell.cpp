// Application shell: opens the window, sets the global GL state and steps the world per tick.
#include "shell.h"

#include <GL/freeglut.h>
#ifndef _WIN32
#include <GL/glx.h>
#include <X11/Xutil.h>
#endif

#include <csignal>

#include "physics.h"
#include "render.h"

// Light 0's tables; never written after start.
// Alpha 0 is harmless: blending is never on.
float light0Diffuse[4] = {1, 1, 1, 0};
// w = 1: a point light at (2, 5, 4) in eye space, set once while the modelview is identity.
float light0Direction[4] = {2, 5, 4, 1};

namespace {

// freeglut gives its windows no WM_CLASS and has no call to set one, so docks and taskbars
// could not match the window to its desktop entry (StartupWMClass=ReviZA1). The new window's
// context is current, so GLX names its display and window. freeglut maps the window before
// glutCreateWindow returns, so a window manager sees the class arrive as a property change.
// Windows matches a window to its program by the executable, not by a class.
void setWindowClass() {
#ifndef _WIN32
  char name[] = "reviza1";
  char className[] = "ReviZA1";
  XClassHint hint{name, className};
  XSetClassHint(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &hint);
#endif
}

}  // namespace

void initWindow(int* argc, char** argv) {
  // When the X server goes away, a request written to its socket before the toolkit has read
  // the end of the connection would otherwise raise SIGPIPE, whose default action kills the
  // process. Ignored, the write fails with EPIPE instead, and Xlib's I/O error handler reports
  // the broken connection and exits with status 1, whichever of the write and the read comes
  // first. Windows has no SIGPIPE: a write to a closed socket only fails there.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  // Set after glutInit, so a -geometry option on the command line has no effect.
  glutInitWindowSize(winW, winH);
  glutInitWindowPosition(100, 100);
  glutCreateWindow(windowTitle);
  setWindowClass();

  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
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
  // A tick is shorter than a substep, so a tick runs one substep or, about one tick in 25,
  // none; the limit is never reached. Late ticks are not made up for. Why and what is left over:
  // docs/how-it-works.md, "One tick".
  world->stepSimulation(tickSeconds, maxSubsteps, substepSeconds);
  // Right after the step, while the dispatcher still holds this step's manifolds.
  checkForCollisionEvents();
}

void timer(int /*value*/) {
  stepScene();
  glutPostRedisplay();
  glutTimerFunc(tickMilliseconds, timer, 0);
}
