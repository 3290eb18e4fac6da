// Frames of the real draw in the real window: colours, the overlay, the GL state and resizing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glu.h>
#include "scene_frame.h"
#include "traced_frame.h"

namespace {

// A box's pose as written out: its centre and its unnormalised rotation quaternion.
btVector3 centreOf(const shown::Box& box) {
  return btVector3(box.centre[0], box.centre[1], box.centre[2]);
}
btTransform poseOf(const shown::Box& box) {
  const float* q = box.rotation;
  return btTransform(btQuaternion(q[0], q[1], q[2], q[3]), centreOf(box));
}

// Screen rectangle that holds the projection of a collision object's bounding box, grown by
// 2 pixels for line and rasterisation slack.
struct Rect {
  int left, bottom, right, top;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= bottom && y <= top; }
};

std::vector<Rect> objectRects(const View& view) {
  std::vector<Rect> rects;
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const WindowBounds bounds = projectedBounds(view, *objects[i]);
    const WindowPixel low = pixelOf({bounds.left, bounds.bottom});
    const WindowPixel high = pixelOf({bounds.right, bounds.top});
    rects.push_back({low.x - 2, low.y - 2, high.x + 2, high.y + 2});
  }
  return rects;
}

// A surface seen at p shows its material if most of the 5 x 5 block around p does; debug
// lines lying on the surface may take a few of those pixels.
bool showsMaterial(const Image& frame, WindowPixel p, const float* material) {
  if (p.x < 2 || p.y < 2 || p.x >= frame.width - 2 || p.y >= frame.height - 2) return false;
  int matching = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (isLitMaterial(pixelAt(frame, p.x + dx, p.y + dy), material)) ++matching;
    }
  }
  return matching >= 20;
}

bool isWhite(const Rgb& c) { return c[0] >= 250 && c[1] >= 250 && c[2] >= 250; }

struct Box {
  int left = 1 << 20, bottom = 1 << 20, right = -1, top = -1;
  int count = 0;
};

Box whitePixels(const Image& frame) {
  Box box;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (!isWhite(pixelAt(frame, x, y))) continue;
      box = {std::min(box.left, x), std::min(box.bottom, y), std::max(box.right, x),
             std::max(box.top, y), box.count + 1};
    }
  }
  return box;
}

using RenderTest = SceneFrameTest;

TEST_F(RenderTest, ClearColourWhereNoObjectProjects) {
  draw();
  const Image frame = currentFrame();
  const std::vector<Rect> rects = objectRects(sceneView(shown::kWidth, shown::kHeight));
  int empty = 0;
  for (int y = 5; y < shown::kHeight; y += 15) {
    for (int x = 5; x < shown::kWidth; x += 15) {
      if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(x, y); }))
        continue;
      ++empty;
      EXPECT_TRUE(isClearColour(pixelAt(frame, x, y)))
          << x << ", " << y << ": " << toString(pixelAt(frame, x, y)) << "; "
          << shown::pinned("shown::kClearColour, shown::kClearPixel");
    }
  }
  // The upper part of the view, above the floor's horizon, is mostly empty.
  EXPECT_GT(empty, 100);
}

struct SolidCase {
  const char* name;
  btVector3 point;
  const float* material;
  const char* entries;
};

TEST_F(RenderTest, SolidsShowTheirLitMaterials) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(shown::kWidth, shown::kHeight);
  btTransform spherePose;
  sphereRigidBody->getMotionState()->getWorldTransform(spherePose);
  // Centres of the solids (each box's centre projects inside its own silhouette), and for
  // the floor a point of its top face in front of everything else.
  const SolidCase cases[] = {
      {"sphere", spherePose.getOrigin(), shown::kSphereMaterial, "shown::kSphereMaterial"},
      {"floor", btVector3(2, shown::kFloor.size[1] / 2, 2), shown::kFloorMaterial,
       "shown::kFloorMaterial, shown::kFloor"},
      {"first platform", centreOf(shown::kFirstPlatform), shown::kPlatformMaterial,
       "shown::kPlatformMaterial, shown::kFirstPlatform"},
      {"second platform", centreOf(shown::kSecondPlatform), shown::kPlatformMaterial,
       "shown::kPlatformMaterial, shown::kSecondPlatform"},
  };
  for (const SolidCase& c : cases) {
    const WindowPixel p = project(view, c.point);
    EXPECT_TRUE(showsMaterial(frame, p, c.material))
        << c.name << " at " << p.x << ", " << p.y << ": " << toString(pixelAt(frame, p.x, p.y))
        << "; " << shown::pinned(std::string(c.entries) + ", shown::kCamera");
  }
}

// What fixed-function GL computes at a vertex of a solid, with every default the program
// leaves alone: no emission, the global ambient 0.2 times the material ambient 0.2, nothing
// from light 0's ambient (0) or from specular (the material's is 0), and the diffuse
// reflectance times the light's diffuse colour and the cosine between the normal and the
// direction to the light, which is not attenuated (constant factor 1, linear and quadratic 0).
// The light is the written-out point in eye space, not the program's.
std::array<double, 3> litVertex(const View& view, const btVector3& point, const btVector3& normal,
                                const float* diffuse) {
  const auto& m = view.modelview;  // column-major; the camera is rigid, so normals rotate alike
  const auto eye = [&](const btVector3& v, double w) {
    btVector3 result;
    for (int row = 0; row < 3; ++row) {
      result[row] = static_cast<btScalar>(m[row] * v.x() + m[4 + row] * v.y() + m[8 + row] * v.z() +
                                          m[12 + row] * w);
    }
    return result;
  };
  const float* light = shown::kLightPosition;
  const btVector3 toLight = (btVector3(light[0], light[1], light[2]) - eye(point, 1)).normalized();
  const double cosine =
      std::max(0.0, static_cast<double>(eye(normal, 0).normalized().dot(toLight)));
  std::array<double, 3> colour{};
  for (int i = 0; i < 3; ++i) colour[i] = 0.2 * 0.2 + diffuse[i] * shown::kLightDiffuse[i] * cosine;
  return colour;
}

// The top face of a drawn box: corners in order around it (world coordinates) and its normal.
struct Face {
  btVector3 corners[4];
  btVector3 normal;
};

Face topFace(const shown::Box& box) {
  const btTransform pose = poseOf(box);
  const btMatrix3x3& basis = pose.getBasis();
  // The local y axis points up or down in the world depending on the body's half-turn.
  const btScalar up = basis.getColumn(1).y() > 0 ? 1 : -1;
  const btVector3 half(box.size[0] / 2, up * box.size[1] / 2, box.size[2] / 2);
  const btVector3 signs[4] = {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}};
  Face face;
  for (int i = 0; i < 4; ++i) face.corners[i] = pose(half * signs[i]);
  face.normal = basis.getColumn(1) * up;
  return face;
}

// Colours are computed per vertex and interpolated over each triangle (perspective-correct,
// so by the point's barycentric weights in the face itself). A face is two triangles split
// along one of its diagonals; both splits are predicted, and only points where they agree
// within 1/255 are probed, so the prediction does not depend on the split.
struct Probe {
  btVector3 point;
  std::array<double, 3> colour;
};

std::vector<Probe> predictedFace(const View& view, const Face& face, const float* diffuse) {
  std::array<double, 3> c[4];
  for (int i = 0; i < 4; ++i) c[i] = litVertex(view, face.corners[i], face.normal, diffuse);
  const btVector3 u = face.corners[1] - face.corners[0];
  const btVector3 v = face.corners[3] - face.corners[0];
  std::vector<Probe> probes;
  for (double s = 0.05; s < 1; s += 0.1) {
    for (double t = 0.05; t < 1; t += 0.1) {
      std::array<double, 3> alongFirst{}, alongSecond{};
      double worst = 0;
      for (int i = 0; i < 3; ++i) {
        alongFirst[i] = s >= t ? (1 - s) * c[0][i] + (s - t) * c[1][i] + t * c[2][i]
                               : (1 - t) * c[0][i] + s * c[2][i] + (t - s) * c[3][i];
        alongSecond[i] = s + t <= 1 ? (1 - s - t) * c[0][i] + s * c[1][i] + t * c[3][i]
                                    : (1 - t) * c[1][i] + (s + t - 1) * c[2][i] + (1 - s) * c[3][i];
        worst = std::max(worst, std::abs(alongFirst[i] - alongSecond[i]));
      }
      if (worst * 255 > 1) continue;
      Probe probe{face.corners[0] + u * static_cast<btScalar>(s) + v * static_cast<btScalar>(t),
                  {}};
      for (int i = 0; i < 3; ++i) probe.colour[i] = (alongFirst[i] + alongSecond[i]) / 2;
      probes.push_back(probe);
    }
  }
  return probes;
}

// The lit colour, predicted from the light, the normals and the materials, at points of the
// floor's and a platform's top faces that nothing else covers. Within 3/255: the 8-bit
// rounding (1/2), the colour change between the projected point and its pixel's centre (at
// most about 1/2 on these faces) and llvmpipe's arithmetic. A directional light or a wrong
// ambient moves these pixels by tens of 255ths.
TEST_F(RenderTest, SolidsShowThePredictedLitColour) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(shown::kWidth, shown::kHeight);
  const std::vector<Rect> rects = objectRects(view);
  struct Case {
    const char* name;
    const btRigidBody* body;
    Face face;
    const float* material;
    const char* entries;
  };
  const Case cases[] = {
      {"floor", floorRigidBody, topFace(shown::kFloor), shown::kFloorMaterial,
       "shown::kFloor, shown::kFloorMaterial"},
      {"first platform", firstPlatformRigidBody, topFace(shown::kFirstPlatform),
       shown::kPlatformMaterial, "shown::kFirstPlatform, shown::kPlatformMaterial"},
  };
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (const Case& c : cases) {
    const std::string lit = shown::predicted(
        "fixed-function lighting: the default ambient, and the material's diffuse reflectance "
        "times the light's and the cosine towards the point light",
        std::string(c.entries) + ", shown::kLightPosition, shown::kLightDiffuse, shown::kCamera");
    int probed = 0;
    double worst = 0;
    for (const Probe& probe : predictedFace(view, c.face, c.material)) {
      const WindowPixel p = project(view, probe.point);
      if (p.x < 0 || p.y < 0 || p.x >= frame.width || p.y >= frame.height) continue;
      // Nothing else's screen box, outline included, may hold the point.
      bool covered = false;
      for (int i = 0; i < objects.size(); ++i) {
        covered = covered || (objects[i] != c.body && rects[i].contains(p.x, p.y));
      }
      // A debug line of the face's own outline or frame may cross it anywhere.
      const Rgb measured = pixelAt(frame, p.x, p.y);
      if (covered || isLitMaterial(measured, shown::kLineMaterial)) continue;
      if (probed++ == 0) {
        std::printf("%s at %d, %d: predicted (%.1f, %.1f, %.1f), measured %s\n", c.name, p.x, p.y,
                    255 * probe.colour[0], 255 * probe.colour[1], 255 * probe.colour[2],
                    toString(measured).c_str());
      }
      for (int i = 0; i < 3; ++i) {
        const double error = std::abs(measured[i] - 255 * probe.colour[i]);
        worst = std::max(worst, error);
        EXPECT_LE(error, 3) << c.name << " at " << p.x << ", " << p.y << ": " << toString(measured)
                            << ", predicted " << 255 * probe.colour[0] << ", "
                            << 255 * probe.colour[1] << ", " << 255 * probe.colour[2] << "; "
                            << lit;
      }
    }
    std::printf("%s: %d points, largest difference %.2f/255\n", c.name, probed, worst);
    EXPECT_GE(probed, 5) << c.name;
  }
}

TEST_F(RenderTest, TriggerHasNoSolidOnlyTheFloorBehindIt) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(shown::kWidth, shown::kHeight);
  // Centres of the three faces turned to the camera, the top, the front (+z) and the left;
  // along each of these rays the floor is the first solid.
  const btVector3 centre = centreOf(shown::kTrigger);
  const float* size = shown::kTrigger.size;
  const btVector3 faceCentres[] = {centre + btVector3(0, size[1] / 2, 0),
                                   centre + btVector3(0, 0, size[2] / 2),
                                   centre - btVector3(size[0] / 2, 0, 0)};
  for (const btVector3& point : faceCentres) {
    const WindowPixel p = project(view, point);
    EXPECT_TRUE(showsMaterial(frame, p, shown::kFloorMaterial))
        << p.x << ", " << p.y << ": " << toString(pixelAt(frame, p.x, p.y)) << "; "
        << shown::pinned("shown::kTrigger, shown::kFloor, shown::kFloorMaterial, shown::kCamera");
  }
}

// The white pixels' box, against the written-out box of the text in a 350 x 350 drawing area
// moved by (dx, dy) pixels (right, down) with the text's place on a drawing area of another
// size. Exact: the glyphs are bitmaps at a whole-pixel raster position.
void expectTextBox(const Box& white, int height, const shown::TextBox& expected, int dx, int dy) {
  const std::string designed = shown::pinned(
      "shown::kTriggerCollisionText, shown::kSeparationText, shown::kTextRasterX, "
      "shown::kTextRasterY");
  EXPECT_EQ(white.left, expected.left + dx) << expected.text << ": leftmost column; " << designed;
  EXPECT_EQ(white.right, expected.right + dx)
      << expected.text << ": rightmost column; " << designed;
  EXPECT_EQ(height - 1 - white.top, expected.top + dy)
      << expected.text << ": top row; " << designed;
  EXPECT_EQ(height - 1 - white.bottom, expected.bottom + dy)
      << expected.text << ": bottom row; " << designed;
}

TEST_F(RenderTest, OverlayTextIsWhiteInItsExactBox) {
  for (const shown::TextBox& text : {shown::kTriggerCollisionText, shown::kSeparationText}) {
    outputText = text.text;
    draw();
    const Box white = whitePixels(currentFrame());
    // Each glyph that is not a blank lights several pixels.
    EXPECT_GT(white.count, 100) << text.text;
    expectTextBox(white, shown::kHeight, text, 0, 0);
  }
}

// What draw sends down the pipeline, as GL's feedback mode returns it: every glyph's raster
// position and every polygon's vertices, in window coordinates (x and y from the lower-left
// corner, depth 0 to 1), each with its colour. Nothing is rasterised.
struct FeedbackVertex {
  btVector3 window;
  std::array<float, 4> colour;
};
struct Feedback {
  std::vector<FeedbackVertex> glyphs;
  std::vector<std::vector<FeedbackVertex>> polygons;
};

Feedback feedbackOfDraw() {
  std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const int size = glRenderMode(GL_RENDER);
  EXPECT_GT(size, 0) << "feedback buffer too small";
  Feedback feedback;
  int at = 0;
  const auto vertex = [&] {
    const FeedbackVertex v{btVector3(buffer[at], buffer[at + 1], buffer[at + 2]),
                           {buffer[at + 3], buffer[at + 4], buffer[at + 5], buffer[at + 6]}};
    at += 7;
    return v;
  };
  while (at < size) {
    const auto token = static_cast<GLenum>(buffer[at++]);
    if (token == GL_BITMAP_TOKEN) {
      feedback.glyphs.push_back(vertex());
    } else if (token == GL_POLYGON_TOKEN) {
      std::vector<FeedbackVertex> polygon(static_cast<size_t>(buffer[at++]));
      for (FeedbackVertex& v : polygon) v = vertex();
      feedback.polygons.push_back(polygon);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      at += 14;
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
  }
  return feedback;
}

// The raster position of every glyph: the first at (35, 315), one tenth of the drawing area in
// from its left and top edges, at window depth 0.55, each next one 9 pixels to the right, all
// white: lighting is off, so they take GL's initial current colour. Exact but for the depth,
// which GL computes in floats.
TEST_F(RenderTest, GlyphsStartAtTheOverlaysRasterPosition) {
  outputText = shown::kTriggerCollisionText.text;
  const Feedback feedback = feedbackOfDraw();
  ASSERT_EQ(feedback.glyphs.size(), outputText.size());
  const std::string designed = shown::pinned(
      "shown::kTextRasterX, shown::kTextRasterY, shown::kTextDepth, shown::kGlyphAdvance");
  for (size_t i = 0; i < feedback.glyphs.size(); ++i) {
    const FeedbackVertex& glyph = feedback.glyphs[i];
    EXPECT_EQ(glyph.window.x(), shown::kTextRasterX + shown::kGlyphAdvance * static_cast<float>(i))
        << "glyph " << i << ": " << designed;
    EXPECT_EQ(glyph.window.y(), shown::kTextRasterY) << "glyph " << i << ": " << designed;
    EXPECT_NEAR(glyph.window.z(), shown::kTextDepth, 1e-6) << "glyph " << i << ": " << designed;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(glyph.colour[c], 1) << "glyph " << i << " channel " << c;
  }
}

TEST_F(RenderTest, EmptyTextDrawsNoWhitePixel) {
  draw();
  EXPECT_EQ(whitePixels(currentFrame()).count, 0);
}

// Four floats that get(values) writes.
template <typename Get>
std::vector<float> floatsOf(Get get) {
  std::vector<float> values(4);
  get(values.data());
  return values;
}

void expectDiffuse(const float* expected, const char* entry) {
  float diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(diffuse[i], expected[i]) << i << ": " << shown::pinned(entry);
  }
}

TEST_F(RenderTest, LeavesCameraLightingAndLastLineMaterial) {
  draw();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
            (std::vector<GLint>{0, 0, shown::kWidth, shown::kHeight}))
      << shown::pinned("shown::kWidth, shown::kHeight");
  GLdouble modelview[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // The camera as the scene is meant to be seen, the written-out one rather than the
  // program's.
  const shown::Camera& camera = shown::kCamera;
  GLdouble expected[16];
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.centre[0], camera.centre[1],
            camera.centre[2], camera.up[0], camera.up[1], camera.up[2]);
  glGetDoublev(GL_MODELVIEW_MATRIX, expected);
  glPopMatrix();
  // The matrix is kept in single precision.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(modelview[i], expected[i], 1e-6) << i << ": " << shown::pinned("shown::kCamera");
  }
  expectDiffuse(shown::kLineMaterial, "shown::kLineMaterial");
}

TEST_F(RenderTest, WithoutDebugDrawerLeavesPlatformMaterial) {
  world->setDebugDrawer(nullptr);
  draw();
  expectDiffuse(shown::kPlatformMaterial, "shown::kPlatformMaterial");
}

TEST_F(RenderTest, AspectIsExactlyOneAtInitialSize) {
  // Let the toolkit deliver its first reshape, as it does before the program's first frame.
  ASSERT_TRUE(pumpEventsUntil([] { return windowHasSize(shown::kWidth, shown::kHeight); }));
  glutMainLoopEvent();
  draw();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // gluPerspective puts cot(fov / 2) / aspect in [0] and cot(fov / 2) in [5].
  EXPECT_EQ(projection[0], projection[5]) << shown::pinned("shown::kWidth, shown::kHeight");
  EXPECT_NEAR(projection[5], 1 / std::tan(shown::kCamera.fovY / 2 * M_PI / 180), 1e-6)
      << shown::pinned("shown::kCamera");
}

// gluPerspective's matrix holds five non-zero terms: cot(25 degrees) over the aspect ratio 1,
// cot(25 degrees), (far + near) / (near - far), -1 and 2 far near / (near - far); so the field of
// view, the aspect ratio and both clipping distances show in it. GLU computes it in double, GL
// keeps it in float. The viewport and the global state that start-up sets are exact too.
TEST_F(RenderTest, ProjectionViewportAndGlobalStateAreTheWrittenOutOnes) {
  draw();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const double cotangent = 1 / std::tan(shown::kCamera.fovY / 2 * M_PI / 180);
  const double zNear = shown::kCamera.zNear;
  const double zFar = shown::kCamera.zFar;
  const struct {
    const char* term;
    int index;
    double value;
  } terms[] = {{"x scale", 0, cotangent},
               {"y scale", 5, cotangent},
               {"depth scale", 10, (zFar + zNear) / (zNear - zFar)},
               {"w from z", 11, -1},
               {"depth offset", 14, 2 * zFar * zNear / (zNear - zFar)}};
  std::vector<int> nonZero;
  for (int i = 0; i < 16; ++i) {
    if (projection[i] != 0) nonZero.push_back(i);
  }
  EXPECT_EQ(nonZero, (std::vector<int>{0, 5, 10, 11, 14}));
  for (const auto& t : terms) {
    EXPECT_FLOAT_EQ(projection[t.index], static_cast<float>(t.value))
        << t.term << ": " << shown::pinned("shown::kCamera, shown::kWidth, shown::kHeight");
  }

  const struct {
    const char* name;
    std::vector<float> actual;
    std::vector<float> expected;
    const char* entries;
  } state[] = {
      {"clear colour",
       floatsOf([](GLfloat* v) { glGetFloatv(GL_COLOR_CLEAR_VALUE, v); }),
       {shown::kClearColour, shown::kClearColour + 4},
       "shown::kClearColour"},
      {"light 0 diffuse",
       floatsOf([](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v); }),
       {shown::kLightDiffuse, shown::kLightDiffuse + 4},
       "shown::kLightDiffuse"},
      // In eye space, where the identity modelview at start-up left it.
      {"light 0 position",
       floatsOf([](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_POSITION, v); }),
       {shown::kLightPosition, shown::kLightPosition + 4},
       "shown::kLightPosition"},
      {"viewport",
       floatsOf([](GLfloat* v) { glGetFloatv(GL_VIEWPORT, v); }),
       {0, 0, shown::kWidth, shown::kHeight},
       "shown::kWidth, shown::kHeight"},
  };
  for (const auto& s : state) {
    EXPECT_EQ(s.actual, s.expected) << s.name << ": " << shown::pinned(s.entries);
  }
  for (const GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE}) {
    EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
  }
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

struct DegenerateSize {
  const char* name;
  int w, h;
};

void PrintTo(const DegenerateSize& size, std::ostream* os) { *os << size.name; }

class DegenerateResizeTest : public SceneFrameTest,
                             public ::testing::WithParamInterface<DegenerateSize> {};

TEST_P(DegenerateResizeTest, FrameIsClearedAndDrawingRecovers) {
  // An infinite (h 0) or NaN (0 x 0) aspect reaches GLU unchanged; the viewport has no area.
  resize(GetParam().w, GetParam().h);
  draw();
  const Image cleared = currentFrame();
  int notCleared = 0;
  for (int y = 0; y < cleared.height; ++y) {
    for (int x = 0; x < cleared.width; ++x) notCleared += !isClearColour(pixelAt(cleared, x, y));
  }
  EXPECT_EQ(notCleared, 0);

  resize(shown::kWidth, shown::kHeight);
  draw();
  btTransform spherePose;
  sphereRigidBody->getMotionState()->getWorldTransform(spherePose);
  EXPECT_TRUE(showsMaterial(
      currentFrame(), project(sceneView(shown::kWidth, shown::kHeight), spherePose.getOrigin()),
      shown::kSphereMaterial))
      << shown::pinned("shown::kSphereMaterial, shown::kCamera");
}

INSTANTIATE_TEST_SUITE_P(ZeroHeight, DegenerateResizeTest,
                         ::testing::Values(DegenerateSize{"InfiniteAspect", shown::kWidth, 0},
                                           DegenerateSize{"NanAspect", 0, 0}),
                         [](const ::testing::TestParamInfo<DegenerateSize>& info) {
                           return info.param.name;
                         });

TEST_F(RenderTest, AfterReshapeFramesFillTheNewSize) {
  glutReshapeWindow(500, 300);
  ASSERT_TRUE(pumpEventsUntil([] { return winW == 500 && winH == 300; }));
  outputText = shown::kSeparationText.text;
  draw();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 500, 300}));

  const Image frame = currentFrame();
  ASSERT_EQ(frame.width, 500);
  ASSERT_EQ(frame.height, 300);
  // A floor point that the wider view brings in right of the old 350-pixel square.
  const WindowPixel floorPoint =
      project(sceneView(500, 300), btVector3(4, shown::kFloor.size[1] / 2, 1));
  ASSERT_GT(floorPoint.x, shown::kWidth);
  EXPECT_TRUE(showsMaterial(frame, floorPoint, shown::kFloorMaterial));
  // The raster position one tenth in from the left and top edges, at (50, 270) instead of
  // (35, 315): 15 pixels right, and row 29 from the top instead of 34.
  expectTextBox(whitePixels(frame), 300, shown::kSeparationText, 500 / 10 - shown::kWidth / 10,
                300 / 10 - shown::kHeight / 10);
}

// freeglut 3 draws a solid sphere of s slices and t stacks as t triangle strips of 2 (s + 1)
// indices each, so the traced frame shows the sphere's tessellation: 32 slices and 16 stacks.
TEST(RenderTrace, SphereIsDrawnWith32SlicesAnd16Stacks) {
  if (!haveApitrace()) GTEST_SKIP() << "apitrace is not installed";
  const std::vector<std::string> calls = tracedFrameCalls();
  ASSERT_FALSE(calls.empty());
  int strips = 0;
  for (const std::string& call : calls) {
    if (call.rfind("glDrawElements(mode = GL_TRIANGLE_STRIP,", 0) != 0) continue;
    ++strips;
    EXPECT_NE(call.find("count = " + std::to_string(2 * (shown::kSphereSlices + 1)) + ","),
              std::string::npos)
        << call << ": " << shown::pinned("shown::kSphereSlices");
  }
  EXPECT_EQ(strips, shown::kSphereStacks) << shown::pinned("shown::kSphereStacks");
}

// The time left over after the whole substeps of ticks ticks, as the world carries it: each tick
// adds 0.016 s, and as many whole substeps of 1/60 s as fit are taken off, in floats.
float remainderAfter(int ticks) {
  float remainder = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    remainder += shown::kTickSeconds;
    if (remainder >= shown::kSubstepSeconds) {
      remainder -= static_cast<float>(static_cast<int>(remainder / shown::kSubstepSeconds)) *
                   shown::kSubstepSeconds;
    }
  }
  return remainder;
}

// A frame drawn after ticks ticks shows the sphere at the pose interpolated over the unstepped
// remainder r. Bullet interpolates from the last substep's transform with its velocities over
// r - 1/60 s, a time of at most 0 (its motion states lag one substep, so that they never run
// ahead of the simulation): a rolling sphere is drawn v (1/60 - r) behind the body, turned back
// by its spin over that time. Read from the frame itself: its first 2 x 32 x 16 polygons are the
// sphere's strips (one strip per stack, two triangles per slice), their vertices taken back
// from window to world coordinates through the written-out camera. The mean of the vertices
// is the centre, as the tessellation is symmetric; each vertex lies 0.5 from it, at a multiple
// of 180 / 16 degrees from the sphere's local z axis and, around it, of 360 / 32 degrees from
// its local x axis. The window depth, a float, limits the vertices to about 1e-4.
struct InterpolationCase {
  const char* name;
  int ticks;
};

void PrintTo(const InterpolationCase& c, std::ostream* os) { *os << c.name; }

class SphereInterpolationTest : public SceneFrameTest,
                                public ::testing::WithParamInterface<InterpolationCase> {};

TEST_P(SphereInterpolationTest, DrawnSphereIsTheMotionStatesPose) {
  for (int tick = 1; tick < GetParam().ticks; ++tick) stepScene();
  const float remainder = remainderAfter(GetParam().ticks);
  const btScalar lag = remainder - shown::kSubstepSeconds;
  const btTransform& body = sphereRigidBody->getWorldTransform();
  const btVector3 velocity = sphereRigidBody->getLinearVelocity();
  const btVector3 spin = sphereRigidBody->getAngularVelocity();
  // The pose computed from the physics: moved and turned over the lag.
  btTransform interpolated(body.getBasis(), body.getOrigin() + velocity * lag);
  if (spin.length() > 0) {
    interpolated.setBasis(btMatrix3x3(btQuaternion(spin.normalized(), spin.length() * lag)) *
                          body.getBasis());
  }
  const std::string lagged = shown::predicted(
      "the ticks leave a remainder r of unstepped time, and Bullet draws the motion state moved "
      "and turned over r - 1/60 s from the body's last substep",
      "shown::kTickSeconds, shown::kSubstepSeconds");
  const btTransform motionState = drawnSpherePose();
  EXPECT_LT((motionState.getOrigin() - interpolated.getOrigin()).length(), 1e-5f) << lagged;
  for (int row = 0; row < 3; ++row) {
    EXPECT_LT((motionState.getBasis()[row] - interpolated.getBasis()[row]).length(), 1e-5f)
        << lagged;
  }
  const btScalar behind = (interpolated.getOrigin() - body.getOrigin()).length();
  std::printf("after %d ticks: remainder %.6f s, speed %.3f, drawn %.5f behind the body\n",
              GetParam().ticks, static_cast<double>(remainder),
              static_cast<double>(velocity.length()), static_cast<double>(behind));
  // Far more than the measurement's error, so that a sphere drawn at the body shows.
  ASSERT_GT(behind, 2e-3f) << shown::predicted(
      "the sphere is rolling down the higher platform at these ticks",
      "shown::kSphereStart, shown::kSecondPlatform");

  const std::string drawn = shown::predicted(
      "the frame's vertices, taken back through the camera, lie on the sphere's tessellation "
      "around the motion state's pose",
      "shown::kCamera, shown::kSphereRadius, shown::kSphereSlices, shown::kSphereStacks, "
      "shown::kTickSeconds, shown::kSubstepSeconds");
  const Feedback feedback = feedbackOfDraw();
  const size_t triangles = size_t{2} * shown::kSphereSlices * shown::kSphereStacks;
  ASSERT_GE(feedback.polygons.size(), triangles);
  const View view = sceneView(shown::kWidth, shown::kHeight);
  std::vector<btVector3> vertices;
  for (size_t i = 0; i < triangles; ++i) {
    for (const FeedbackVertex& v : feedback.polygons[i]) {
      double x = 0, y = 0, z = 0;
      gluUnProject(v.window.x(), v.window.y(), v.window.z(), view.modelview.data(),
                   view.projection.data(), view.viewport.data(), &x, &y, &z);
      vertices.emplace_back(static_cast<btScalar>(x), static_cast<btScalar>(y),
                            static_cast<btScalar>(z));
    }
  }
  btVector3 centre(0, 0, 0);
  for (const btVector3& v : vertices) centre += v;
  centre /= static_cast<btScalar>(vertices.size());
  const btVector3 drawnOffset = centre - body.getOrigin();
  const btVector3 expectedOffset = velocity * lag;
  EXPECT_LT((drawnOffset - expectedOffset).length(), 2e-4f)
      << "drawn centre " << centre.x() << ", " << centre.y() << ", " << centre.z() << " lies ("
      << drawnOffset.x() << ", " << drawnOffset.y() << ", " << drawnOffset.z()
      << ") from the body's, velocity x (remainder - 1/60) is (" << expectedOffset.x() << ", "
      << expectedOffset.y() << ", " << expectedOffset.z() << "); " << drawn;

  const btScalar degree = SIMD_PI / 180;
  const btScalar polarStep = 180 * degree / shown::kSphereStacks;
  const btScalar azimuthStep = 360 * degree / shown::kSphereSlices;
  const auto offGrid = [](btScalar angle, btScalar step) {
    const btScalar steps = angle / step;
    return btFabs(steps - std::round(steps)) * step;
  };
  btScalar worstRadius = 0, worstPolar = 0, worstAzimuth = 0;
  for (const btVector3& v : vertices) {
    const btVector3 local = interpolated.invXform(v);
    worstRadius = std::max(worstRadius, btFabs(local.length() - shown::kSphereRadius));
    const btScalar polar =
        std::acos(std::min(btScalar(1), std::max(btScalar(-1), local.z() / local.length())));
    worstPolar = std::max(worstPolar, offGrid(polar, polarStep));
    // Away from the poles, where the azimuth is well defined.
    if (std::sin(polar) > 0.1f) {
      worstAzimuth = std::max(worstAzimuth, offGrid(std::atan2(local.y(), local.x()), azimuthStep));
    }
  }
  EXPECT_LT(worstRadius, 2e-4f) << "a vertex lies " << worstRadius << " off the radius "
                                << shown::kSphereRadius << "; " << drawn;
  EXPECT_LT(worstPolar, 0.1f * degree)
      << "a vertex lies " << worstPolar / degree << " degrees off its stack; " << drawn;
  EXPECT_LT(worstAzimuth, 0.1f * degree)
      << "a vertex lies " << worstAzimuth / degree << " degrees off its slice; " << drawn;
}

INSTANTIATE_TEST_SUITE_P(Remainders, SphereInterpolationTest,
                         ::testing::Values(InterpolationCase{"NearlyAWholeSubstep", 101},
                                           InterpolationCase{"NearlyNone", 99}),
                         [](const ::testing::TestParamInfo<InterpolationCase>& info) {
                           return info.param.name;
                         });

// The numbers between the first { and the next } of a traced call, or its x, y and z.
std::vector<double> numbersIn(const std::string& call) {
  std::vector<double> numbers;
  const size_t open = call.find('{');
  if (open == std::string::npos) {
    float x = 0, y = 0, z = 0;
    if (std::sscanf(call.c_str(), "glScalef(x = %f, y = %f, z = %f)", &x, &y, &z) == 3) {
      numbers = {x, y, z};
    }
    return numbers;
  }
  std::istringstream list(call.substr(open + 1, call.find('}', open) - open - 1));
  for (std::string number; std::getline(list, number, ',');) numbers.push_back(std::stod(number));
  return numbers;
}

void expectNumbers(const std::string& call, const std::vector<double>& expected,
                   const std::string& what, const char* entries) {
  const std::vector<double> actual = numbersIn(call);
  ASSERT_EQ(actual.size(), expected.size()) << what << ": " << call;
  // The trace reader writes each value exactly, and the expected poses come from the same
  // float arithmetic as the program's: equal, to the last bit.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i])
        << what << " [" << i << "]: " << call << "; " << shown::pinned(entries);
  }
}

// The overlay's material, then each solid of the first frame in its push/pop pair: its material,
// its pose (the start pose in OpenGL's column-major order: nothing has moved after the first tick)
// and, for a box, the scale of the unit cube to its full extents.
TEST(RenderTrace, EachSolidHasItsMaterialPoseAndSize) {
  if (!haveApitrace()) GTEST_SKIP() << "apitrace is not installed";
  const std::vector<std::string> calls = tracedFrameCalls();
  ASSERT_FALSE(calls.empty());
  const btTransform sphereStart(
      btQuaternion(shown::kSphereRotation[0], shown::kSphereRotation[1], shown::kSphereRotation[2],
                   shown::kSphereRotation[3]),
      btVector3(shown::kSphereStart[0], shown::kSphereStart[1], shown::kSphereStart[2]));
  const struct {
    const char* name;
    const float* material;
    btTransform pose;
    const float* size;
    const char* materialEntry;
    const char* poseEntries;
  } solids[] = {
      {"sphere", shown::kSphereMaterial, sphereStart, nullptr, "shown::kSphereMaterial",
       "shown::kSphereStart, shown::kSphereRotation"},
      {shown::kFloor.name, shown::kFloorMaterial, poseOf(shown::kFloor), shown::kFloor.size,
       "shown::kFloorMaterial", "shown::kFloor"},
      {shown::kFirstPlatform.name, shown::kPlatformMaterial, poseOf(shown::kFirstPlatform),
       shown::kFirstPlatform.size, "shown::kPlatformMaterial", "shown::kFirstPlatform"},
      {shown::kSecondPlatform.name, shown::kPlatformMaterial, poseOf(shown::kSecondPlatform),
       shown::kSecondPlatform.size, "shown::kPlatformMaterial", "shown::kSecondPlatform"},
  };
  // The overlay's material comes first, although lighting is off while the text is drawn.
  const auto text = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("glMaterialfv(", 0) == 0;
  });
  ASSERT_NE(text, calls.end());
  expectNumbers(*text, {shown::kTextMaterial, shown::kTextMaterial + 4}, "text material",
                "shown::kTextMaterial");
  auto call = text;
  for (const auto& solid : solids) {
    call = std::find(call, calls.end(), "glPushMatrix()");
    ASSERT_GT(std::distance(call, calls.end()), 3) << solid.name;
    ASSERT_EQ(call[1].rfind("glMaterialfv(face = GL_FRONT, pname = GL_DIFFUSE,", 0), 0u)
        << solid.name << ": " << call[1];
    expectNumbers(call[1], {solid.material, solid.material + 4},
                  std::string(solid.name) + " material", solid.materialEntry);
    ASSERT_EQ(call[2].rfind("glMultMatrixf(", 0), 0u) << solid.name << ": " << call[2];
    float matrix[16];
    solid.pose.getOpenGLMatrix(matrix);
    expectNumbers(call[2], {matrix, matrix + 16}, std::string(solid.name) + " pose",
                  solid.poseEntries);
    if (solid.size != nullptr) {
      ASSERT_EQ(call[3].rfind("glScalef(", 0), 0u) << solid.name << ": " << call[3];
      expectNumbers(call[3], {solid.size, solid.size + 3}, std::string(solid.name) + " size",
                    solid.poseEntries);
    } else {
      EXPECT_NE(call[3].rfind("glScalef(", 0), 0u) << solid.name << ": " << call[3];
    }
    ++call;
  }
}

int framesDrawn = 0;

// Only the timer steps the world: repaints that the window system asks for draw the state
// as it is, however many come.
TEST_F(RenderTest, RepaintStormDrawsFramesButNeverStepsTheWorld) {
  // Two seconds of ticks: the sphere is moving and has left the higher platform.
  for (int tick = 0; tick < 125; ++tick) stepScene();
  btTransform before;
  sphereRigidBody->getMotionState()->getWorldTransform(before);
  const btVector3 velocity = sphereRigidBody->getLinearVelocity();
  const std::string text = outputText;
  const std::set<BodyPair> pairs = pairsLastUpdate;
  ASSERT_GT(velocity.length(), 0.5f)
      << shown::predicted("two seconds after the start the sphere is moving",
                          "shown::kSphereStart, shown::kSecondPlatform, shown::kTickSeconds");

  glutDisplayFunc([] {
    ++framesDrawn;
    draw();
  });
  for (int i = 0; i < 1000; ++i) {
    sendExpose();
    glutMainLoopEvent();
  }
  // Each expose is handled before the next is sent, so nearly every one draws a frame.
  EXPECT_GT(framesDrawn, 900);

  btTransform after;
  sphereRigidBody->getMotionState()->getWorldTransform(after);
  EXPECT_EQ(after.getOrigin(), before.getOrigin());
  EXPECT_EQ(after.getBasis(), before.getBasis());
  EXPECT_EQ(sphereRigidBody->getLinearVelocity(), velocity);
  EXPECT_EQ(outputText, text);
  EXPECT_EQ(pairsLastUpdate.size(), pairs.size());
}

}  // namespace
