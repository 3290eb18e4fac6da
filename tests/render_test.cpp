// Frames of the real draw in the real window: colours, the overlay, the GL state and resizing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "debug_drawer.h"
#include "scene_frame.h"
#include "traced_frame.h"

namespace {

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
    btVector3 low, high;
    objects[i]->getCollisionShape()->getAabb(objects[i]->getWorldTransform(), low, high);
    Rect rect{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (int corner = 0; corner < 8; ++corner) {
      const WindowPixel p =
          project(view, btVector3(corner & 1 ? high.x() : low.x(), corner & 2 ? high.y() : low.y(),
                                  corner & 4 ? high.z() : low.z()));
      rect = {std::min(rect.left, p.x - 2), std::min(rect.bottom, p.y - 2),
              std::max(rect.right, p.x + 2), std::max(rect.top, p.y + 2)};
    }
    rects.push_back(rect);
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
  const std::vector<Rect> rects = objectRects(sceneView(350, 350));
  int empty = 0;
  for (int y = 5; y < 350; y += 15) {
    for (int x = 5; x < 350; x += 15) {
      if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(x, y); }))
        continue;
      ++empty;
      EXPECT_TRUE(isClearColour(pixelAt(frame, x, y)))
          << x << ", " << y << ": " << toString(pixelAt(frame, x, y));
    }
  }
  // The upper part of the view, above the floor's horizon, is mostly empty.
  EXPECT_GT(empty, 100);
}

struct SolidCase {
  const char* name;
  btVector3 point;
  const float* material;
};

TEST_F(RenderTest, SolidsShowTheirLitMaterials) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(350, 350);
  btTransform spherePose;
  sphereRigidBody->getMotionState()->getWorldTransform(spherePose);
  // Centres of the solids (each box's centre projects inside its own silhouette), and for
  // the floor a point of its top face in front of everything else.
  const SolidCase cases[] = {
      {"sphere", spherePose.getOrigin(), sphereMaterialDiffuse},
      {"floor", btVector3(2, floorHeight / 2, 2), floorMaterialDiffuse},
      {"first platform", btVector3(firstPlatformPosX, firstPlatformPosY, firstPlatformPosZ),
       platformMaterialDiffuse},
      {"second platform", btVector3(secondPlatformPosX, secondPlatformPosY, secondPlatformPosZ),
       platformMaterialDiffuse},
  };
  for (const SolidCase& c : cases) {
    const WindowPixel p = project(view, c.point);
    EXPECT_TRUE(showsMaterial(frame, p, c.material))
        << c.name << " at " << p.x << ", " << p.y << ": " << toString(pixelAt(frame, p.x, p.y));
  }
}

// What fixed-function GL computes at a vertex of a solid, with every default the program
// leaves alone: no emission, the global ambient 0.2 times the material ambient 0.2, nothing
// from light 0's ambient (0) or from specular (the material's is 0), and the diffuse
// reflectance times the cosine between the normal and the direction to the light, which is
// not attenuated (constant factor 1, linear and quadratic 0). The light is a point at
// (2, 5, 4) in eye space, typed here rather than taken from the program.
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
  const btVector3 toLight = (btVector3(2, 5, 4) - eye(point, 1)).normalized();
  const double cosine =
      std::max(0.0, static_cast<double>(eye(normal, 0).normalized().dot(toLight)));
  std::array<double, 3> colour{};
  for (int i = 0; i < 3; ++i) colour[i] = 0.2 * 0.2 + diffuse[i] * cosine;
  return colour;
}

// The top face of a drawn box: corners in order around it (world coordinates) and its normal.
struct Face {
  btVector3 corners[4];
  btVector3 normal;
};

Face topFace(const btRigidBody* body, float width, float height, float depth) {
  btTransform pose;
  body->getMotionState()->getWorldTransform(pose);
  const btMatrix3x3& basis = pose.getBasis();
  // The local y axis points up or down in the world depending on the body's half-turn.
  const btScalar up = basis.getColumn(1).y() > 0 ? 1 : -1;
  const btVector3 half(width / 2, up * height / 2, depth / 2);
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
  const View view = sceneView(350, 350);
  const std::vector<Rect> rects = objectRects(view);
  struct Case {
    const char* name;
    const btRigidBody* body;
    Face face;
    const float* material;
  };
  const Case cases[] = {
      {"floor", floorRigidBody, topFace(floorRigidBody, floorWidth, floorHeight, floorDepth),
       floorMaterialDiffuse},
      {"first platform", firstPlatformRigidBody,
       topFace(firstPlatformRigidBody, firstPlatformWidth, firstPlatformHeight, firstPlatformDepth),
       platformMaterialDiffuse},
  };
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (const Case& c : cases) {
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
      if (covered || isLitMaterial(measured, colliderMaterialDiffuse)) continue;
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
                            << 255 * probe.colour[1] << ", " << 255 * probe.colour[2];
      }
    }
    std::printf("%s: %d points, largest difference %.2f/255\n", c.name, probed, worst);
    EXPECT_GE(probed, 5) << c.name;
  }
}

TEST_F(RenderTest, TriggerHasNoSolidOnlyTheFloorBehindIt) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(350, 350);
  // Centres of the three faces turned to the camera; along each of these rays the floor is
  // the first solid.
  const btVector3 faceCentres[] = {btVector3(0, 1.75f, 0), btVector3(0, 1.5f, 1),
                                   btVector3(-1, 1.5f, 0)};
  for (const btVector3& point : faceCentres) {
    const WindowPixel p = project(view, point);
    EXPECT_TRUE(showsMaterial(frame, p, floorMaterialDiffuse))
        << p.x << ", " << p.y << ": " << toString(pixelAt(frame, p.x, p.y));
  }
}

// The overlay line starts one tenth of the viewport in from its left edge and one tenth down
// from its top edge (the 100 x 100 grid, position 5 scaled by 2); that point is the left end
// of the baseline. A 9 x 15 glyph cell reaches 3 rows below the baseline and 11 above it, and
// every glyph of the text lies inside its 9-pixel column.
void expectTextAt(const Box& white, int viewportW, int viewportH, const std::string& text) {
  const int left = viewportW / 10;
  const int baseline = viewportH - viewportH / 10;
  const int columns = 9 * static_cast<int>(text.size());
  EXPECT_GE(white.left, left);
  EXPECT_LE(white.left, left + 2);
  EXPECT_GE(white.right, left + columns - 9);
  EXPECT_LT(white.right, left + columns);
  EXPECT_GE(white.bottom, baseline - 3);
  EXPECT_LE(white.bottom, baseline);
  EXPECT_GT(white.top, baseline + 5);
  EXPECT_LE(white.top, baseline + 11);
}

TEST_F(RenderTest, OverlayTextIsWhiteAtItsPlace) {
  outputText = "Collision with trigger";
  draw();
  const Box white = whitePixels(currentFrame());
  // Each of the 20 glyphs that are not blanks lights several pixels.
  EXPECT_GT(white.count, 100);
  expectTextAt(white, 350, 350, outputText);
}

TEST_F(RenderTest, EmptyTextDrawsNoWhitePixel) {
  draw();
  EXPECT_EQ(whitePixels(currentFrame()).count, 0);
}

void expectDiffuse(const float* expected) {
  float diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(diffuse[i], expected[i]) << i;
}

TEST_F(RenderTest, LeavesCameraLightingAndLastLineMaterial) {
  draw();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 350, 350}));
  GLdouble modelview[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // The camera as the scene is meant to be seen, typed here rather than taken from the
  // program: eye (-3, 6, 7) looking at (0, 3, 0), y up.
  GLdouble expected[16];
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(-3, 6, 7, 0, 3, 0, 0, 1, 0);
  glGetDoublev(GL_MODELVIEW_MATRIX, expected);
  glPopMatrix();
  // The matrix is kept in single precision.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(modelview[i], expected[i], 1e-6) << i;
  expectDiffuse(colliderMaterialDiffuse);
}

TEST_F(RenderTest, WithoutDebugDrawerLeavesPlatformMaterial) {
  world->setDebugDrawer(nullptr);
  draw();
  expectDiffuse(platformMaterialDiffuse);
}

TEST_F(RenderTest, AspectIsExactlyOneAtInitialSize) {
  // Let the toolkit deliver its first reshape, as it does before the program's first frame.
  ASSERT_TRUE(pumpEventsUntil([] { return windowHasSize(350, 350); }));
  glutMainLoopEvent();
  draw();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // gluPerspective puts cot(fov / 2) / aspect in [0] and cot(fov / 2) in [5].
  EXPECT_EQ(projection[0], projection[5]);
  EXPECT_NEAR(projection[5], 1 / std::tan(25 * M_PI / 180), 1e-6);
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

  resize(350, 350);
  draw();
  btTransform spherePose;
  sphereRigidBody->getMotionState()->getWorldTransform(spherePose);
  EXPECT_TRUE(showsMaterial(currentFrame(), project(sceneView(350, 350), spherePose.getOrigin()),
                            sphereMaterialDiffuse));
}

INSTANTIATE_TEST_SUITE_P(ZeroHeight, DegenerateResizeTest,
                         ::testing::Values(DegenerateSize{"InfiniteAspect", 350, 0},
                                           DegenerateSize{"NanAspect", 0, 0}),
                         [](const ::testing::TestParamInfo<DegenerateSize>& info) {
                           return info.param.name;
                         });

TEST_F(RenderTest, AfterReshapeFramesFillTheNewSize) {
  glutReshapeWindow(500, 300);
  ASSERT_TRUE(pumpEventsUntil([] { return winW == 500 && winH == 300; }));
  outputText = "Separation";
  draw();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 500, 300}));

  const Image frame = currentFrame();
  ASSERT_EQ(frame.width, 500);
  ASSERT_EQ(frame.height, 300);
  // A floor point that the wider view brings in right of the old 350-pixel square.
  const WindowPixel floorPoint = project(sceneView(500, 300), btVector3(4, floorHeight / 2, 1));
  ASSERT_GT(floorPoint.x, 350);
  EXPECT_TRUE(showsMaterial(frame, floorPoint, floorMaterialDiffuse));
  expectTextAt(whitePixels(frame), 500, 300, outputText);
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
    EXPECT_NE(call.find("count = " + std::to_string(2 * (32 + 1)) + ","), std::string::npos)
        << call;
  }
  EXPECT_EQ(strips, 16);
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
  ASSERT_GT(velocity.length(), 0.5f);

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
