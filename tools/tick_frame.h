// The frame of a tick as the program draws and shows it, for the tools that picture it.
#pragma once

#include "image.h"

// Starts the scene in the window freeglut has open, as main starts it (tick 1 included), and
// steps it on to the end of tick as the timer would.
void startAtTick(int tick);

// The window as X shows it once the frame swapped in has been drawn.
Image shownFrame();
