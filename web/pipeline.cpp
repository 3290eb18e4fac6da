// The fixed-function draws on WebGL: one shader pair that lights each vertex as GL 1.x does
// (Gouraud shading, light 0 as a point or directional light, GL_NORMALIZE), or passes a flat
// colour through for unlit drawing and bitmaps.
#include <emscripten.h>
#include <webgl/webgl1.h>

#include <optional>

#include "fixed_function.h"

namespace {

// GL's initial ambient terms, which the program never changes, make the constant 0.04: the
// scene's 0.2 times the material's 0.2, light 0 adding none. The material's specular colour
// is GL's initial black, so light 0 adds no highlight.
const char vertexShader[] = R"(
precision highp float;
attribute vec3 position;
attribute vec3 normal;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform bool lit;
uniform bool normalizeNormals;
uniform vec4 colour;
uniform vec4 materialDiffuse;
uniform vec4 lightDiffuse;
uniform vec4 lightPosition;
varying vec4 vertexColour;
void main() {
  vec4 eye = modelview * vec4(position, 1.0);
  gl_Position = projection * eye;
  gl_PointSize = 1.0;
  if (!lit) {
    vertexColour = colour;
    return;
  }
  vec3 n = normalMatrix * normal;
  if (normalizeNormals) n = normalize(n);
  vec3 toLight = lightPosition.w == 0.0 ? lightPosition.xyz
                                        : lightPosition.xyz / lightPosition.w - eye.xyz / eye.w;
  float diffuse = max(dot(n, normalize(toLight)), 0.0);
  vec3 rgb = vec3(0.04) + diffuse * lightDiffuse.rgb * materialDiffuse.rgb;
  vertexColour = vec4(clamp(rgb, 0.0, 1.0), materialDiffuse.a);
}
)";

// GLSL ES gives fragment shaders no default float precision, so without the precision line the
// varying would not compile.
const char fragmentShader[] = R"(
precision mediump float;
varying vec4 vertexColour;
void main() { gl_FragColor = vertexColour; }
)";

GLuint compiled(GLenum type, const char* source) {
  const GLuint shader = emscripten_glCreateShader(type);
  emscripten_glShaderSource(shader, 1, &source, nullptr);
  emscripten_glCompileShader(shader);
  return shader;
}

// The linked program, its attribute locations and three buffers that successive draws refill. id
// is initialised before the constructor body runs, so the shaders have a program to attach to.
struct Program {
  GLuint id = emscripten_glCreateProgram();
  GLuint positions = 0;
  GLuint normals = 0;
  GLuint indices = 0;
  GLint position = 0;
  GLint normal = 0;

  Program() {
    emscripten_glAttachShader(id, compiled(GL_VERTEX_SHADER, vertexShader));
    emscripten_glAttachShader(id, compiled(GL_FRAGMENT_SHADER, fragmentShader));
    emscripten_glLinkProgram(id);
    // Linking assigns the attribute locations, so they can be asked for from here on.
    position = emscripten_glGetAttribLocation(id, "position");
    normal = emscripten_glGetAttribLocation(id, "normal");
    emscripten_glGenBuffers(1, &positions);
    emscripten_glGenBuffers(1, &normals);
    emscripten_glGenBuffers(1, &indices);
  }
  // Looked up by name on each call; a name the linked program does not use gives -1, which the
  // glUniform calls ignore.
  GLint uniform(const char* name) const { return emscripten_glGetUniformLocation(id, name); }
};

// Made on the first draw, when the canvas's context exists, and again on the first draw after
// a lost context has been restored: the old one's shaders and buffers went with it.
std::optional<Program>& madeProgram() {
  static std::optional<Program> made;
  return made;
}

const Program& program() {
  std::optional<Program>& made = madeProgram();
  if (!made) made.emplace();
  return *made;
}

// The inverse transpose of the modelview's upper 3 x 3, which carries normals into eye space.
std::array<float, 9> normalMatrix(const Matrix& m) {
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // Column-major: column j holds row j of the inverse.
  return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// Replaces the buffer's whole contents and leaves it bound to target; the attribute pointer and
// indexed draw calls that follow depend on that binding.
void upload(GLenum target, GLuint buffer, const void* data, int bytes) {
  emscripten_glBindBuffer(target, buffer);
  emscripten_glBufferData(target, bytes, data, GL_STREAM_DRAW);
}

// Matrices, lit and colour come in as arguments so that drawPixels can bypass the current
// transforms and lighting; the light, material and normal settings are read from the shared state.
void draw(const Matrix& modelview, const Matrix& projection, bool lit,
          const std::array<float, 4>& colour, GLenum mode, const float* positions,
          const float* normals, int count, const std::vector<unsigned short>& indices) {
  const FixedFunctionState& state = fixedFunction();
  const Program& p = program();
  emscripten_glUseProgram(p.id);
  emscripten_glUniformMatrix4fv(p.uniform("modelview"), 1, GL_FALSE, modelview.data());
  emscripten_glUniformMatrix4fv(p.uniform("projection"), 1, GL_FALSE, projection.data());
  emscripten_glUniformMatrix3fv(p.uniform("normalMatrix"), 1, GL_FALSE,
                                normalMatrix(modelview).data());
  emscripten_glUniform1i(p.uniform("lit"), lit ? 1 : 0);
  emscripten_glUniform1i(p.uniform("normalizeNormals"), state.normalize ? 1 : 0);
  emscripten_glUniform4fv(p.uniform("colour"), 1, colour.data());
  emscripten_glUniform4fv(p.uniform("materialDiffuse"), 1, state.materialDiffuse.data());
  // A disabled light adds nothing: black.
  const std::array<float, 4> black{0, 0, 0, 0};
  emscripten_glUniform4fv(p.uniform("lightDiffuse"), 1,
                          state.light0 ? state.light0Diffuse.data() : black.data());
  // glLightfv has already taken this into eye coordinates, so the shader compares it with the
  // eye-space vertex without another transform.
  emscripten_glUniform4fv(p.uniform("lightPosition"), 1, state.light0Position.data());

  // Three floats of four bytes per vertex: the cube's 24 vertices make 288 bytes.
  upload(GL_ARRAY_BUFFER, p.positions, positions, count * 3 * 4);
  emscripten_glEnableVertexAttribArray(p.position);
  // Records the buffer bound by the upload just above as the source of positions; stride 0 means
  // tightly packed, and the null pointer is an offset of 0 into that buffer.
  emscripten_glVertexAttribPointer(p.position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (normals != nullptr) {
    upload(GL_ARRAY_BUFFER, p.normals, normals, count * 3 * 4);
    emscripten_glEnableVertexAttribArray(p.normal);
    emscripten_glVertexAttribPointer(p.normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  } else {
    // An earlier draw may have left the normal array enabled, still reading its old buffer.
    // Disabling it makes every vertex take the constant normal set next.
    emscripten_glDisableVertexAttribArray(p.normal);
    emscripten_glVertexAttrib3fv(p.normal, state.normal.data());
  }
  if (indices.empty()) {
    emscripten_glDrawArrays(mode, 0, count);
  } else {
    // Two bytes per index, so the cube's 36 indices take 72 bytes. Sixteen-bit indices can reach
    // vertices 0 to 65535 at most.
    upload(GL_ELEMENT_ARRAY_BUFFER, p.indices, indices.data(),
           static_cast<int>(indices.size() * 2));
    emscripten_glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT,
                              nullptr);
  }
}

}  // namespace

void drawVertices(unsigned int mode, const float* positions, const float* normals, int count,
                  const std::vector<unsigned short>& indices) {
  const FixedFunctionState& state = fixedFunction();
  draw(state.modelview.back(), state.projection.back(), state.lighting, state.colour, mode,
       positions, normals, count, indices);
}

// Each pixel a one-pixel point at its centre, placed in normalised device coordinates of the
// viewport.
void drawPixels(const std::vector<int>& pixels, float depth, const std::array<float, 4>& colour) {
  // A glyph with no set bits, such as a space, arrives here as an empty list and needs no draw.
  if (pixels.empty()) return;
  const auto [vx, vy, vw, vh] = fixedFunction().viewport;
  std::vector<float> positions;
  for (size_t i = 0; i < pixels.size(); i += 2) {
    // The half moves the point to the pixel's centre. In a viewport 100 wide starting at 0, column
    // 0 maps to 0.5 / 100 * 2 - 1 = -0.99 and column 99 to 0.99. Window depth 0 to 1 becomes -1 to
    // 1 in the same way, so 0.5 gives 0.
    positions.insert(
        positions.end(),
        {(static_cast<float>(pixels[i] - vx) + 0.5f) / static_cast<float>(vw) * 2 - 1,
         (static_cast<float>(pixels[i + 1] - vy) + 0.5f) / static_cast<float>(vh) * 2 - 1,
         depth * 2 - 1});
  }
  // With both matrices the identity, the positions computed above reach clip space unchanged with
  // w = 1.
  const Matrix identity = FixedFunctionState::identityMatrix();
  draw(identity, identity, false, colour, GL_POINTS, positions.data(), nullptr,
       static_cast<int>(positions.size() / 3), {});
}

// The emscripten_ names matter here: glEnable and glDisable are this program's own functions,
// which forward to this one, so calling them would recurse without end.
void setWebGlCapability(unsigned int capability, bool enabled) {
  if (enabled) {
    emscripten_glEnable(capability);
  } else {
    emscripten_glDisable(capability);
  }
}

// glViewport stores the same rectangle in the shared state before calling this; drawPixels relies
// on the two agreeing when it turns window pixels back into device coordinates.
void setWebGlViewport(int x, int y, int width, int height) {
  emscripten_glViewport(x, y, width, height);
}

void setWebGlClearColour(const std::array<float, 4>& colour) {
  emscripten_glClearColor(colour[0], colour[1], colour[2], colour[3]);
}

// The page calls this when a lost context comes back (web/shell.html): WebGL starts the new one
// from its defaults, so what the program set once at start is set again, and the next draw makes
// the shaders and buffers anew.
extern "C" EMSCRIPTEN_KEEPALIVE void reviza1RebuildGl() {
  const FixedFunctionState& state = fixedFunction();
  madeProgram().reset();
  for (const unsigned int capability : state.webGlCapabilities)
    setWebGlCapability(capability, true);
  setWebGlClearColour(state.clearColour);
  const auto [x, y, width, height] = state.viewport;
  setWebGlViewport(x, y, width, height);
}
