// GLU's two camera calls, computed as Mesa's GLU computes them: gluPerspective in double
// precision, gluLookAt in single, each multiplied onto the current matrix.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

// A zero vector is left unchanged, since dividing by its length would fill it with NaNs.
void normalise(float v[3]) {
  const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (r == 0.0) return;
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] / r);
}

// Each component of out is written while a and b are still being read, so out must not be either
// input.
void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

extern "C" {

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  // fovy is the full vertical angle in degrees, so 90 gives a half angle of 45 degrees and a
  // cotangent of 1.
  const double radians = fovy / 2 * M_PI / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  // These inputs would divide by zero below; returning here leaves the current matrix as it was.
  if (deltaZ == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  // Listed column by column. The -1 puts minus the eye z into clip w, which gives the perspective
  // divide. With zNear 1 and zFar 3 the depth terms are -2 and -3: eye z -1 gives -1 / 1 = -1, and
  // eye z -3 gives 3 / 3 = 1.
  const GLdouble m[16] = {cotangent / aspect,
                          0,
                          0,
                          0,
                          0,
                          cotangent,
                          0,
                          0,
                          0,
                          0,
                          -(zFar + zNear) / deltaZ,
                          -1,
                          0,
                          0,
                          -2 * zNear * zFar / deltaZ,
                          0};
  glMultMatrixd(m);
}

void gluLookAt(GLdouble eyex, GLdouble eyey, GLdouble eyez, GLdouble centerx, GLdouble centery,
               GLdouble centerz, GLdouble upx, GLdouble upy, GLdouble upz) {
  float forward[3] = {static_cast<float>(centerx - eyex), static_cast<float>(centery - eyey),
                      static_cast<float>(centerz - eyez)};
  float up[3] = {static_cast<float>(upx), static_cast<float>(upy), static_cast<float>(upz)};
  normalise(forward);
  float side[3];
  cross(forward, up, side);
  normalise(side);
  // The caller's up need not be perpendicular to the view direction; this replaces it with one
  // that is. Side and forward are already perpendicular unit vectors, so the result needs no
  // normalising.
  cross(side, forward, up);
  const GLfloat m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                         side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
  // Rotation goes on before translation, so a vertex is first moved by minus the eye and then
  // turned into the camera's axes.
  glMultMatrixf(m);
  glTranslated(-eyex, -eyey, -eyez);
}

}  // extern "C"
