// Application shell: the window, the GL state that holds for the whole run, and the tick.
#pragma once

// The window's title; the tests, the tools and the scripts find the window by it.
inline constexpr char windowTitle[] = "ReviZA1, FreeGLUT, C++";

// The tick: the timer fires every tickMilliseconds and each tick advances the world by
// tickSeconds, in Bullet's fixed substeps of substepSeconds (1/60 s as a float), at most
// maxSubsteps of them.
inline constexpr unsigned int tickMilliseconds = 16;
inline constexpr float tickSeconds = 0.016f;
inline constexpr float substepSeconds = 0.016666668f;
inline constexpr int maxSubsteps = 8;

// The colour every frame is cleared to (RGBA), set once at start.
inline constexpr float clearColour[4] = {0.2f, 0.2f, 0.2f, 1.0f};

// Light 0, set once at start (RGBA; the position in eye coordinates).
extern float light0Diffuse[4];
extern float light0Direction[4];

void initWindow(int* argc, char** argv);
// One tick's simulation: the world step and the contact check, without GLUT.
void stepScene();
// The timer callback: stepScene, a redisplay request, and the next tick armed
// tickMilliseconds later.
void timer(int value);
