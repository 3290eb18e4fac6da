// The browser build's freeglut header: emscripten's GLUT under freeglut's standard API, and
// the one freeglut extension the program calls, which web/ supplies.
#pragma once

#include <GL/freeglut_std.h>

#ifdef __cplusplus
extern "C" {
#endif
void glutBitmapString(void* font, const unsigned char* string);
#ifdef __cplusplus
}
#endif
