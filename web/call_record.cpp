// The test page's record of the program's GL, GLU and GLUT calls, linked in by wrapping them
// (--wrap): each GL call the program makes, and each one GLU makes for it, is written to standard
// output as tests/apitrace_calls.py prints apitrace's trace of the native program, and each GLUT
// call as the GL calls freeglut makes for it, as apitrace records those. A frame ends with a
// line "glutSwapBuffers()".
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "fixed_function.h"

namespace {

// A double as apitrace_calls.py shows one: Python's repr, the shortest decimal that reads back as
// the same double, in fixed notation for exponents from -4 to 15 and in scientific notation
// otherwise, and a whole number without its ".0". A float argument is recorded as the double
// of the same value, as apitrace records it.
std::string shown(double value) {
  char buffer[32];
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string scientific(buffer, end);
  const size_t e = scientific.find('e');
  if (e == std::string::npos) return scientific;
  const int exponent = std::stoi(scientific.substr(e + 1));
  if (exponent < -4 || exponent >= 16) return scientific;
  const bool negative = scientific[0] == '-';
  std::string digits = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(-exponent - 1, '0') + digits;
  } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
    fixed = digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return (negative ? "-" : "") + fixed;
}

// Values as apitrace dump shows them: an array in braces, the bytes behind a pointer as a blob.
template <typename T>
std::string shownArray(const T* values, int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + shown(values[i]);
  return text + "}";
}

std::string blob(const void* data, size_t bytes) {
  if (data == nullptr) return "NULL";
  static const char digits[] = "0123456789abcdef";
  std::string text = "blob(";
  for (size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<const unsigned char*>(data)[i];
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text + ")";
}

// The enums the program passes, by the names apitrace gives them; any other shows as its number,
// which no native call shows.
// clang-format 14 and 19 lay this macro out differently.
// clang-format off
#define NAMED(name) {name, #name}
// clang-format on
const std::map<GLenum, const char*> kEnumNames{
    NAMED(GL_DEPTH_TEST), NAMED(GL_LIGHTING), NAMED(GL_LIGHT0),         NAMED(GL_NORMALIZE),
    NAMED(GL_DIFFUSE),    NAMED(GL_POSITION), NAMED(GL_PROJECTION),     NAMED(GL_MODELVIEW),
    NAMED(GL_FRONT),      NAMED(GL_LINES),    NAMED(GL_TRIANGLE_STRIP), NAMED(GL_TRIANGLES)};
#undef NAMED

std::string named(GLenum value) {
  const auto found = kEnumNames.find(value);
  return found == kEnumNames.end() ? std::to_string(value) : found->second;
}

// The lines since the last frame's end, written out at the next.
std::string lines;

// Written to node's standard output in one piece: emscripten's would pass it on a character at
// a time, which takes seconds for the megabytes of a frame's arrays.
EM_JS(void, writeOut, (const char* text, size_t size), {
  const fs = require("fs");
  for (let at = text; at < text + size;) at += fs.writeSync(1, HEAPU8.subarray(at, text + size));
});

// One call's line: "name(argument = value, ...)".
class Call {
 public:
  explicit Call(const char* name) : line_(std::string(name) + "(") {}
  Call& operator()(const char* argument, const std::string& value) {
    line_ += (line_.back() == '(' ? "" : ", ") + std::string(argument) + " = " + value;
    return *this;
  }
  Call& operator()(const char* argument, int value) {
    return (*this)(argument, std::to_string(value));
  }
  Call& operator()(const char* argument, double value) { return (*this)(argument, shown(value)); }
  // The calls apitrace makes up itself are marked so.
  void write(const char* mark = "") const { lines += line_ + ")" + mark + "\n"; }

 private:
  std::string line_;
};

// How many recorded GL calls are running. The linker redirects the layer's calls to itself too
// (glOrtho's and glMultMatrixd's glMultMatrixf), which Mesa makes inside GL, unseen by apitrace:
// only the outermost is recorded. GLU and GLUT calls are not counted, so the GL calls they make
// are recorded, as apitrace records those of Mesa's GLU and of freeglut.
int running = 0;

class Running {
 public:
  Running() { ++running; }
  ~Running() { --running; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  static bool outermost() { return running == 1; }
};

// Whether the arrays drawn now are a solid's that freeglut would hand GL as client arrays.
bool drawingSolid = false;

// freeglut's solids enable the vertex and normal arrays around their draws.
class ClientArrays {
 public:
  ClientArrays() {
    Call("glEnableClientState")("array", "GL_VERTEX_ARRAY").write();
    Call("glEnableClientState")("array", "GL_NORMAL_ARRAY").write();
    drawingSolid = true;
  }
  ~ClientArrays() {
    drawingSolid = false;
    Call("glDisableClientState")("array", "GL_VERTEX_ARRAY").write();
    Call("glDisableClientState")("array", "GL_NORMAL_ARRAY").write();
  }
  ClientArrays(const ClientArrays&) = delete;
  ClientArrays& operator=(const ClientArrays&) = delete;
};

}  // namespace

extern "C" {

void __real_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void __real_glClear(GLbitfield mask);
void __real_glEnable(GLenum capability);
void __real_glDisable(GLenum capability);
void __real_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void __real_glMatrixMode(GLenum mode);
void __real_glLoadIdentity();
void __real_glPushMatrix();
void __real_glPopMatrix();
void __real_glMultMatrixf(const GLfloat* m);
void __real_glMultMatrixd(const GLdouble* m);
void __real_glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar);
void __real_glScalef(GLfloat x, GLfloat y, GLfloat z);
void __real_glTranslated(GLdouble x, GLdouble y, GLdouble z);
void __real_glLightfv(GLenum light, GLenum name, const GLfloat* params);
void __real_glMaterialfv(GLenum face, GLenum name, const GLfloat* params);
void __real_glBegin(GLenum mode);
void __real_glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void __real_glEnd();
void __real_glRasterPos2f(GLfloat x, GLfloat y);
void __real_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                     GLfloat ymove, const GLubyte* bitmap);
void __real_glutSolidSphere(GLdouble radius, GLint slices, GLint stacks);
void __real_glutSolidCube(GLdouble size);
void __real_glutBitmapString(void* font, const unsigned char* string);
void __real_glutSwapBuffers();
void __real_drawVertices(unsigned int mode, const float* positions, const float* normals, int count,
                         const std::vector<unsigned short>& indices);

void __wrap_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  const Running call;
  if (Running::outermost()) {
    Call("glClearColor")("red", red)("green", green)("blue", blue)("alpha", alpha).write();
  }
  __real_glClearColor(red, green, blue, alpha);
}

// The buffers the program clears, in the order apitrace shows them.
void __wrap_glClear(GLbitfield mask) {
  const Running call;
  if (Running::outermost()) {
    std::string flags;
    for (const auto& [flag, name] : {std::pair{GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
                                     {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"}}) {
      if ((mask & flag) != 0) flags += (flags.empty() ? "" : " | ") + std::string(name);
    }
    Call("glClear")("mask", flags).write();
  }
  __real_glClear(mask);
}

void __wrap_glEnable(GLenum capability) {
  const Running call;
  if (Running::outermost()) Call("glEnable")("cap", named(capability)).write();
  __real_glEnable(capability);
}

void __wrap_glDisable(GLenum capability) {
  const Running call;
  if (Running::outermost()) Call("glDisable")("cap", named(capability)).write();
  __real_glDisable(capability);
}

void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  const Running call;
  if (Running::outermost()) {
    Call("glViewport")("x", x)("y", y)("width", width)("height", height).write();
  }
  __real_glViewport(x, y, width, height);
}

void __wrap_glMatrixMode(GLenum mode) {
  const Running call;
  if (Running::outermost()) Call("glMatrixMode")("mode", named(mode)).write();
  __real_glMatrixMode(mode);
}

void __wrap_glLoadIdentity() {
  const Running call;
  if (Running::outermost()) Call("glLoadIdentity").write();
  __real_glLoadIdentity();
}

void __wrap_glPushMatrix() {
  const Running call;
  if (Running::outermost()) Call("glPushMatrix").write();
  __real_glPushMatrix();
}

void __wrap_glPopMatrix() {
  const Running call;
  if (Running::outermost()) Call("glPopMatrix").write();
  __real_glPopMatrix();
}

void __wrap_glMultMatrixf(const GLfloat* m) {
  const Running call;
  if (Running::outermost()) Call("glMultMatrixf")("m", shownArray(m, 16)).write();
  __real_glMultMatrixf(m);
}

void __wrap_glMultMatrixd(const GLdouble* m) {
  const Running call;
  if (Running::outermost()) Call("glMultMatrixd")("m", shownArray(m, 16)).write();
  __real_glMultMatrixd(m);
}

void __wrap_glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar) {
  const Running call;
  if (Running::outermost()) {
    Call("glOrtho")("left", left)("right", right)("bottom", bottom)("top", top)("zNear", zNear)(
        "zFar", zFar)
        .write();
  }
  __real_glOrtho(left, right, bottom, top, zNear, zFar);
}

void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z) {
  const Running call;
  if (Running::outermost()) Call("glScalef")("x", x)("y", y)("z", z).write();
  __real_glScalef(x, y, z);
}

void __wrap_glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  const Running call;
  if (Running::outermost()) Call("glTranslated")("x", x)("y", y)("z", z).write();
  __real_glTranslated(x, y, z);
}

// The program sets colours and positions, four values each.
void __wrap_glLightfv(GLenum light, GLenum name, const GLfloat* params) {
  const Running call;
  if (Running::outermost()) {
    Call("glLightfv")("light", named(light))("pname", named(name))("params", shownArray(params, 4))
        .write();
  }
  __real_glLightfv(light, name, params);
}

void __wrap_glMaterialfv(GLenum face, GLenum name, const GLfloat* params) {
  const Running call;
  if (Running::outermost()) {
    Call("glMaterialfv")("face", named(face))("pname", named(name))("params", shownArray(params, 4))
        .write();
  }
  __real_glMaterialfv(face, name, params);
}

void __wrap_glBegin(GLenum mode) {
  const Running call;
  if (Running::outermost()) Call("glBegin")("mode", named(mode)).write();
  __real_glBegin(mode);
}

void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  const Running call;
  if (Running::outermost()) Call("glVertex3f")("x", x)("y", y)("z", z).write();
  __real_glVertex3f(x, y, z);
}

void __wrap_glEnd() {
  const Running call;
  if (Running::outermost()) Call("glEnd").write();
  __real_glEnd();
}

void __wrap_glRasterPos2f(GLfloat x, GLfloat y) {
  const Running call;
  if (Running::outermost()) Call("glRasterPos2f")("x", x)("y", y).write();
  __real_glRasterPos2f(x, y);
}

// Rows of whole bytes, as the byte alignment that freeglut's text sets leaves them.
void __wrap_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                     GLfloat ymove, const GLubyte* bitmap) {
  const Running call;
  if (Running::outermost()) {
    Call("glBitmap")("width", width)("height", height)("xorig", xorig)("yorig", yorig)(
        "xmove", xmove)("ymove", ymove)("bitmap", blob(bitmap, (width + 7) / 8 * height))
        .write();
  }
  __real_glBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
}

void __wrap_glutSolidSphere(GLdouble radius, GLint slices, GLint stacks) {
  const ClientArrays arrays;
  __real_glutSolidSphere(radius, slices, stacks);
}

void __wrap_glutSolidCube(GLdouble size) {
  const ClientArrays arrays;
  __real_glutSolidCube(size);
}

// A solid's draw as apitrace records freeglut's glDrawElements from client arrays: first the
// normal and then the vertex array, each made up by apitrace with the data of the vertices up to
// the highest index drawn, then the draw with its indices.
void __wrap_drawVertices(unsigned int mode, const float* positions, const float* normals, int count,
                         const std::vector<unsigned short>& indices) {
  if (drawingSolid) {
    const size_t bytes =
        (*std::max_element(indices.begin(), indices.end()) + 1) * 3 * sizeof(float);
    Call("glNormalPointer")("type", "GL_FLOAT")("stride", 0)("pointer", blob(normals, bytes))
        .write(" // fake");
    Call("glVertexPointer")("size", 3)("type", "GL_FLOAT")("stride", 0)("pointer",
                                                                        blob(positions, bytes))
        .write(" // fake");
    Call("glDrawElements")("mode", named(mode))("count", static_cast<int>(indices.size()))(
        "type", "GL_UNSIGNED_SHORT")("indices",
                                     blob(indices.data(), indices.size() * sizeof(unsigned short)))
        .write();
  }
  __real_drawVertices(mode, positions, normals, count, indices);
}

// freeglut saves the pixel storage around a string's glyphs and sets its own, and sets nothing
// for an empty string.
void __wrap_glutBitmapString(void* font, const unsigned char* string) {
  const bool drawn = string != nullptr && *string != 0;
  if (drawn) {
    Call("glPushClientAttrib")("mask", "GL_CLIENT_PIXEL_STORE_BIT").write();
    for (const auto& [name, value] : {std::pair{"GL_UNPACK_SWAP_BYTES", 0},
                                      {"GL_UNPACK_LSB_FIRST", 0},
                                      {"GL_UNPACK_ROW_LENGTH", 0},
                                      {"GL_UNPACK_SKIP_ROWS", 0},
                                      {"GL_UNPACK_SKIP_PIXELS", 0},
                                      {"GL_UNPACK_ALIGNMENT", 1}}) {
      Call("glPixelStorei")("pname", name)("param", value).write();
    }
  }
  __real_glutBitmapString(font, string);
  if (drawn) Call("glPopClientAttrib").write();
}

// freeglut flushes before it swaps.
void __wrap_glutSwapBuffers() {
  Call("glFlush").write();
  Call("glutSwapBuffers").write();
  writeOut(lines.data(), lines.size());
  lines.clear();
  __real_glutSwapBuffers();
}

}  // extern "C"
