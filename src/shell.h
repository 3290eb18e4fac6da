// Application shell: the window, the GL state that holds for the whole run, and the tick.
#pragma once

// Initial drawing-area size; resize keeps it up to date so each frame fills the window.
extern int winW;
extern int winH;

void initWindow(int* argc, char** argv);
void timer(int value);
