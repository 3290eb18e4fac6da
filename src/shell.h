// Application shell: the window, the GL state that holds for the whole run, and the tick.
#pragma once

// Initial drawing-area size; resize keeps it up to date so each frame fills the window.
extern int winW;
extern int winH;

void initWindow(int* argc, char** argv);
// One tick's simulation: the world step and the contact check, without GLUT.
void stepScene();
// The timer callback: stepScene, a redisplay request, and the next tick armed 16 ms later.
void timer(int value);
