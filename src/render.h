// Rendering: camera, materials, the lit solids and the one-line text overlay.
#pragma once

#include <string>

// Drawing-area size: the window's size at creation, then kept by resize so that each frame
// fills the window.
extern int winW;
extern int winH;

// Material tables (RGBA); never written after start.
extern float floorMaterialDiffuse[4];
extern float sphereMaterialDiffuse[4];
extern float platformMaterialDiffuse[4];
extern float textMaterialDiffuse[4];

// The camera of every frame: gluLookAt's eye, centre and up, and gluPerspective's vertical
// field of view in degrees and clipping distances. Floats, as the program has always passed
// them: the near distance is 0.1f widened to double, not 0.1.
struct Camera {
  float eye[3];
  float centre[3];
  float up[3];
  float fovY;
  float zNear;
  float zFar;
};
inline constexpr Camera camera{{-3, 6, 7}, {0, 3, 0}, {0, 1, 0}, 50, 0.1f, 100};

void draw();
void resize(int w, int h);
void drawText(float x, float y, std::string text);
