// freeglut's solid sphere and cube and its bitmap text, which emscripten's GLUT lacks: the
// same vertices, normals and triangles freeglut 3 builds, and its 9 x 15 font's glyphs.
#include <GL/freeglut.h>

#include <cmath>
#include <vector>

#include "bitmap_font.h"
#include "fixed_function.h"

// The font handle GLUT_BITMAP_9_BY_15 points at; its value is never read.
void* glutBitmap9By15 = nullptr;

namespace {

// freeglut's circle table: n + 1 samples, the last closing the loop; a negative n runs the
// circle backwards, and a half circle ends exactly at pi.
void circleTable(std::vector<float>& sines, std::vector<float>& cosines, int n, bool halfCircle) {
  const int size = std::abs(n);
  const float angle =
      (halfCircle ? 1.0f : 2.0f) * static_cast<float>(M_PI) / static_cast<float>(n == 0 ? 1 : n);
  sines.assign(size + 1, 0);
  cosines.assign(size + 1, 0);
  cosines[0] = 1;
  for (int i = 1; i < size; ++i) {
    sines[i] = static_cast<float>(std::sin(angle * static_cast<float>(i)));
    cosines[i] = static_cast<float>(std::cos(angle * static_cast<float>(i)));
  }
  sines[size] = halfCircle ? 0.0f : sines[0];
  cosines[size] = halfCircle ? -1.0f : cosines[0];
}

}  // namespace

extern "C" {

// The poles and one ring per inner stack, each stack then drawn as one triangle strip.
void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks) {
  if (slices == 0 || stacks < 2) return;
  const auto r = static_cast<float>(radius);
  std::vector<float> sint1, cost1, sint2, cost2;
  circleTable(sint1, cost1, -slices, false);
  circleTable(sint2, cost2, stacks, true);
  std::vector<float> vertices{0, 0, r};
  std::vector<float> normals{0, 0, 1};
  for (int i = 1; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      const float x = cost1[j] * sint2[i];
      const float y = sint1[j] * sint2[i];
      const float z = cost2[i];
      vertices.insert(vertices.end(), {x * r, y * r, z * r});
      normals.insert(normals.end(), {x, y, z});
    }
  }
  vertices.insert(vertices.end(), {0, 0, -r});
  normals.insert(normals.end(), {0, 0, -1});
  const int count = static_cast<int>(vertices.size() / 3);
  const auto index = [](int i) { return static_cast<unsigned short>(i); };

  std::vector<unsigned short> strip;
  for (int j = 0; j < slices; ++j) strip.insert(strip.end(), {index(j + 1), 0});
  strip.insert(strip.end(), {1, 0});
  drawVertices(GL_TRIANGLE_STRIP, vertices.data(), normals.data(), count, strip);
  for (int i = 0; i < stacks - 2; ++i) {
    const int offset = 1 + i * slices;
    strip.clear();
    for (int j = 0; j < slices; ++j) {
      strip.insert(strip.end(), {index(offset + j + slices), index(offset + j)});
    }
    strip.insert(strip.end(), {index(offset + slices), index(offset)});
    drawVertices(GL_TRIANGLE_STRIP, vertices.data(), normals.data(), count, strip);
  }
  const int offset = 1 + (stacks - 2) * slices;
  strip.clear();
  for (int j = 0; j < slices; ++j) strip.insert(strip.end(), {index(count - 1), index(offset + j)});
  strip.insert(strip.end(), {index(count - 1), index(offset)});
  drawVertices(GL_TRIANGLE_STRIP, vertices.data(), normals.data(), count, strip);
}

// Six faces of four corners with the face's normal, each face split into triangles 0-1-2 and
// 0-2-3.
void glutSolidCube(GLdouble size) {
  static const float corners[8][3] = {{.5f, .5f, .5f},   {-.5f, .5f, .5f},  {-.5f, -.5f, .5f},
                                      {.5f, -.5f, .5f},  {.5f, -.5f, -.5f}, {.5f, .5f, -.5f},
                                      {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}};
  static const float faceNormals[6][3] = {{0, 0, 1},  {1, 0, 0},  {0, 1, 0},
                                          {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  static const int faces[6][4] = {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 1},
                                  {1, 6, 7, 2}, {7, 4, 3, 2}, {4, 7, 6, 5}};
  const auto s = static_cast<float>(size);
  std::vector<float> vertices;
  std::vector<float> normals;
  std::vector<unsigned short> triangles;
  for (int face = 0; face < 6; ++face) {
    for (const int corner : faces[face]) {
      for (int axis = 0; axis < 3; ++axis) {
        vertices.push_back(s * corners[corner][axis]);
        normals.push_back(faceNormals[face][axis]);
      }
    }
    const auto first = static_cast<unsigned short>(face * 4);
    for (const int k : {0, 1, 2, 0, 2, 3})
      triangles.push_back(static_cast<unsigned short>(first + k));
  }
  drawVertices(GL_TRIANGLES, vertices.data(), normals.data(), 24, triangles);
}

// Only the 9 x 15 font is built in; a newline returns to the line's start, one line lower.
void glutBitmapString(void* /*font*/, const unsigned char* string) {
  if (string == nullptr) return;
  const BitmapFont& font = fixed9x15Font;
  float x = 0;
  for (; *string != 0; ++string) {
    if (*string == '\n') {
      glBitmap(0, 0, 0, 0, -x, static_cast<float>(-font.height), nullptr);
      x = 0;
    } else {
      const unsigned char* glyph = font.glyphs[*string];
      glBitmap(glyph[0], font.height, font.xorig, font.yorig, glyph[0], 0, glyph + 1);
      x += glyph[0];
    }
  }
}

}  // extern "C"
