// The OpenGL 1.x entry points the program calls that WebGL has not: matrix stacks, light and
// material, immediate-mode lines and the raster position, each as GL 1.x defines it.
#include "fixed_function.h"

#include <GL/gl.h>

#include <cmath>

Matrix multiplied(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      product[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                  a[8 + row] * b[column * 4 + 2] + a[12 + row] * b[column * 4 + 3];
    }
  }
  return product;
}

FixedFunctionState& fixedFunction() {
  static FixedFunctionState state;
  return state;
}

namespace {

Matrix& currentMatrix() {
  FixedFunctionState& state = fixedFunction();
  return state.modelviewMode ? state.modelview.back() : state.projection.back();
}

std::vector<Matrix>& currentStack() {
  FixedFunctionState& state = fixedFunction();
  return state.modelviewMode ? state.modelview : state.projection;
}

void setCapability(GLenum capability, bool enabled) {
  FixedFunctionState& state = fixedFunction();
  switch (capability) {
    case GL_LIGHTING:
      state.lighting = enabled;
      break;
    case GL_LIGHT0:
      state.light0 = enabled;
      break;
    case GL_NORMALIZE:
      state.normalize = enabled;
      break;
    default:
      if (enabled) {
        state.webGlCapabilities.insert(capability);
      } else {
        state.webGlCapabilities.erase(capability);
      }
      setWebGlCapability(capability, enabled);
  }
}

// The vertices between glBegin and glEnd.
GLenum begunMode = 0;
std::vector<float> begunVertices;

// The raster position: window coordinates and depth, and whether it is valid.
std::array<float, 3> rasterPosition{};
bool rasterValid = true;

}  // namespace

extern "C" {

void glEnable(GLenum capability) { setCapability(capability, true); }
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  fixedFunction().clearColour = {red, green, blue, alpha};
  setWebGlClearColour(fixedFunction().clearColour);
}
void glDisable(GLenum capability) { setCapability(capability, false); }

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  fixedFunction().viewport = {x, y, width, height};
  setWebGlViewport(x, y, width, height);
}

void glMatrixMode(GLenum mode) { fixedFunction().modelviewMode = mode == GL_MODELVIEW; }
void glLoadIdentity() { currentMatrix() = FixedFunctionState::identityMatrix(); }
void glPushMatrix() { currentStack().push_back(currentMatrix()); }
void glPopMatrix() {
  if (currentStack().size() > 1) currentStack().pop_back();
}

void glMultMatrixf(const GLfloat* m) {
  Matrix factor;
  for (int i = 0; i < 16; ++i) factor[i] = m[i];
  currentMatrix() = multiplied(currentMatrix(), factor);
}

// GL keeps its matrices in single precision: doubles are narrowed first, as Mesa does.
void glMultMatrixd(const GLdouble* m) {
  GLfloat narrowed[16];
  for (int i = 0; i < 16; ++i) narrowed[i] = static_cast<GLfloat>(m[i]);
  glMultMatrixf(narrowed);
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar) {
  const auto l = static_cast<float>(left);
  const auto r = static_cast<float>(right);
  const auto b = static_cast<float>(bottom);
  const auto t = static_cast<float>(top);
  const auto n = static_cast<float>(zNear);
  const auto f = static_cast<float>(zFar);
  const GLfloat m[16] = {2 / (r - l),
                         0,
                         0,
                         0,
                         0,
                         2 / (t - b),
                         0,
                         0,
                         0,
                         0,
                         -2 / (f - n),
                         0,
                         -(r + l) / (r - l),
                         -(t + b) / (t - b),
                         -(f + n) / (f - n),
                         1};
  glMultMatrixf(m);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  Matrix& m = currentMatrix();
  for (int i = 0; i < 4; ++i) {
    m[i] *= x;
    m[4 + i] *= y;
    m[8 + i] *= z;
  }
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Matrix& m = currentMatrix();
  for (int i = 0; i < 4; ++i) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

// Light 0's diffuse colour and position, the position taken into eye coordinates by the
// modelview matrix of the moment, as GL does.
void glLightfv(GLenum light, GLenum name, const GLfloat* params) {
  if (light != GL_LIGHT0) return;
  FixedFunctionState& state = fixedFunction();
  if (name == GL_DIFFUSE) {
    for (int i = 0; i < 4; ++i) state.light0Diffuse[i] = params[i];
  } else if (name == GL_POSITION) {
    const Matrix& m = state.modelview.back();
    for (int i = 0; i < 4; ++i) {
      state.light0Position[i] =
          m[i] * params[0] + m[4 + i] * params[1] + m[8 + i] * params[2] + m[12 + i] * params[3];
    }
  }
}

// Two-sided lighting is off, so only the front material is ever seen.
void glMaterialfv(GLenum face, GLenum name, const GLfloat* params) {
  if (face == GL_BACK || name != GL_DIFFUSE) return;
  for (int i = 0; i < 4; ++i) fixedFunction().materialDiffuse[i] = params[i];
}

void glBegin(GLenum mode) {
  begunMode = mode;
  begunVertices.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  begunVertices.insert(begunVertices.end(), {x, y, z});
}

void glEnd() {
  drawVertices(begunMode, begunVertices.data(), nullptr,
               static_cast<int>(begunVertices.size() / 3));
}

// The overlay is drawn with lighting off, so the raster colour is the current colour, which
// drawPixels is given by the bitmap's caller.
void glRasterPos2f(GLfloat x, GLfloat y) {
  const FixedFunctionState& state = fixedFunction();
  const Matrix& mv = state.modelview.back();
  const Matrix& p = state.projection.back();
  float eye[4];
  for (int i = 0; i < 4; ++i) eye[i] = mv[i] * x + mv[4 + i] * y + mv[12 + i];
  float clip[4];
  for (int i = 0; i < 4; ++i) {
    clip[i] = p[i] * eye[0] + p[4 + i] * eye[1] + p[8 + i] * eye[2] + p[12 + i] * eye[3];
  }
  rasterValid = true;
  for (int i = 0; i < 3; ++i) rasterValid = rasterValid && std::fabs(clip[i]) <= clip[3];
  if (!rasterValid) return;
  const auto [vx, vy, vw, vh] = state.viewport;
  const float halfWidth = static_cast<float>(vw) / 2;
  const float halfHeight = static_cast<float>(vh) / 2;
  rasterPosition = {clip[0] / clip[3] * halfWidth + (static_cast<float>(vx) + halfWidth),
                    clip[1] / clip[3] * halfHeight + (static_cast<float>(vy) + halfHeight),
                    clip[2] / clip[3] * 0.5f + 0.5f};
}

// GL's glBitmap with the pixel storage freeglut sets (rows byte-aligned, high bit first); the
// corner is placed as Mesa places it.
void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
              GLfloat ymove, const GLubyte* bitmap) {
  if (!rasterValid) return;
  if (bitmap != nullptr) {
    const int left = static_cast<int>(std::floor(rasterPosition[0] + 0.0001f - xorig));
    const int bottom = static_cast<int>(std::floor(rasterPosition[1] + 0.0001f - yorig));
    const int rowBytes = (width + 7) / 8;
    std::vector<int> pixels;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        if ((bitmap[row * rowBytes + column / 8] & (0x80 >> (column % 8))) != 0) {
          pixels.insert(pixels.end(), {left + column, bottom + row});
        }
      }
    }
    drawPixels(pixels, rasterPosition[2], fixedFunction().colour);
  }
  rasterPosition[0] += xmove;
  rasterPosition[1] += ymove;
}

}  // extern "C"
