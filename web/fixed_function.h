// The fixed-function state the program sets, kept as OpenGL 1.x keeps it, and the draws that
// WebGL renders under it (pipeline.cpp): what emscripten's WebGL lacks of the GL the program
// was written for.
#pragma once

#include <array>
#include <set>
#include <vector>

// A 4 x 4 matrix in GL's column-major order.
using Matrix = std::array<float, 16>;
// a times b, summed in the order Mesa sums, so that a frame's vertices land where Mesa puts them.
Matrix multiplied(const Matrix& a, const Matrix& b);

struct FixedFunctionState {
  std::vector<Matrix> modelview{identityMatrix()};
  std::vector<Matrix> projection{identityMatrix()};
  bool modelviewMode = true;
  bool lighting = false;
  bool light0 = false;
  bool normalize = false;
  // Light 0 as GL 1.x starts it: white diffuse, directional along -z; the position in eye
  // coordinates, as glLightfv leaves it.
  std::array<float, 4> light0Diffuse{1, 1, 1, 1};
  std::array<float, 4> light0Position{0, 0, 1, 0};
  std::array<float, 4> materialDiffuse{0.8f, 0.8f, 0.8f, 1};
  // The current colour and normal: never set by the program, so GL's initial ones.
  std::array<float, 4> colour{1, 1, 1, 1};
  std::array<float, 3> normal{0, 0, 1};
  std::array<int, 4> viewport{0, 0, 0, 0};
  // What the layer hands on to WebGL, kept so that a restored context can be given it again.
  std::set<unsigned int> webGlCapabilities;
  std::array<float, 4> clearColour{0, 0, 0, 0};

  static Matrix identityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
};
FixedFunctionState& fixedFunction();

// Draws count vertices (three floats each; without normals, all take the current normal) as
// GL primitive mode, lit or not as the state says; indices, when given, pick them. C linkage:
// the test page's call record wraps it by its symbol's name (web/call_record.cpp).
extern "C" void drawVertices(unsigned int mode, const float* positions, const float* normals,
                             int count, const std::vector<unsigned short>& indices = {});
// Fills window pixels (column, row from the bottom; pairs in one list) at a window depth in a
// colour, unlit and depth tested: the fragments of a bitmap.
void drawPixels(const std::vector<int>& pixels, float depth, const std::array<float, 4>& colour);
// The capabilities WebGL itself has, and its viewport.
void setWebGlCapability(unsigned int capability, bool enabled);
void setWebGlViewport(int x, int y, int width, int height);
void setWebGlClearColour(const std::array<float, 4>& colour);
