// Rendering: camera, light, materials, the lit solids and the one-line text overlay.
#pragma once

#include <string>

// Material and light tables (RGBA); never written after start.
extern float floorMaterialDiffuse[4];
extern float sphereMaterialDiffuse[4];
extern float platformMaterialDiffuse[4];
extern float colliderMaterialDiffuse[4];
extern float textMaterialDiffuse[4];
extern float light0Diffuse[4];
extern float light0Direction[4];

// The overlay line, set by the contact events.
extern std::string outputText;

void draw();
void resize(int w, int h);
void drawText(float x, float y, std::string text);
