// The debug drawer's GL side: green lit lines in real frames, and its calls in a traced frame.
#include <cctype>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "debug_drawer.h"
#include "recording_drawer.h"
#include "scene_frame.h"
#include "traced_frame.h"

namespace {

using DebugLinesTest = SceneFrameTest;

bool isGreenLine(const Rgb& c) { return isLitMaterial(c, shown::kLineMaterial); }

struct LineColour {
  const char* name;
  btVector3 colour;
};

void PrintTo(const LineColour& c, std::ostream* os) { *os << c.name; }

class LineColourTest : public SceneFrameTest, public ::testing::WithParamInterface<LineColour> {};

TEST_P(LineColourTest, ComesOutGreenWhateverBulletAsks) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float red[4] = {1, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, red);
  // Facing the viewer, so light 0 at (2, 5, 4) in eye space lights the line.
  glNormal3f(0, 0, 1);
  // Across the middle half of the window at 1.1 of its half height.
  const float height = 0.1f;
  DebugDrawer().drawLine(btVector3(-0.5f, height, 0), btVector3(0.5f, height, 0),
                         GetParam().colour);
  const int row = static_cast<int>((1 + height) / 2 * shown::kHeight);

  const std::string designed = shown::pinned("shown::kLineMaterial");
  float diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4),
            std::vector<float>(shown::kLineMaterial, shown::kLineMaterial + 4))
      << designed;
  glutSwapBuffers();
  const Image frame = currentFrame();
  for (int x = shown::kWidth / 4 + 8; x < shown::kWidth * 3 / 4 - 7; x += 10) {
    EXPECT_TRUE(isGreenLine(pixelAt(frame, x, row)))
        << x << ", " << row << ": " << toString(pixelAt(frame, x, row)) << "; " << designed;
  }
}

INSTANTIATE_TEST_SUITE_P(BulletColours, LineColourTest,
                         ::testing::Values(LineColour{"Red", btVector3(1, 0, 0)},
                                           LineColour{"Blue", btVector3(0, 0, 1)}),
                         [](const ::testing::TestParamInfo<LineColour>& info) {
                           return info.param.name;
                         });

TEST_F(DebugLinesTest, FrameShowsTriggerTopEdgesInGreen) {
  draw();
  const Image frame = currentFrame();
  const View view = sceneView(shown::kWidth, shown::kHeight);
  // Midpoints of the four top edges; the floor, far below, is the only solid behind them.
  const float* centre = shown::kTrigger.centre;
  const float* size = shown::kTrigger.size;
  const btVector3 top(centre[0], centre[1] + size[1] / 2, centre[2]);
  const btVector3 midpoints[] = {
      top - btVector3(0, 0, size[2] / 2), top + btVector3(0, 0, size[2] / 2),
      top - btVector3(size[0] / 2, 0, 0), top + btVector3(size[0] / 2, 0, 0)};
  for (const btVector3& midpoint : midpoints) {
    const WindowPixel p = project(view, midpoint);
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy) {
      for (int dx = -2; dx <= 2 && !found; ++dx) {
        found = isGreenLine(pixelAt(frame, p.x + dx, p.y + dy));
      }
    }
    EXPECT_TRUE(found) << "edge through (" << midpoint.x() << ", " << midpoint.y() << ", "
                       << midpoint.z() << ") at " << p.x << ", " << p.y << ": "
                       << shown::pinned("shown::kTrigger, shown::kLineMaterial, shown::kCamera");
  }
}

bool vertexIs(const std::string& call, const btVector3& expected) {
  float x = 0, y = 0, z = 0;
  if (std::sscanf(call.c_str(), "glVertex3f(x = %f, y = %f, z = %f)", &x, &y, &z) != 3) {
    return false;
  }
  // The trace reader writes each float so that it reads back as the very float passed, and the
  // lines are the same computation in the same build: equal, to the last bit.
  return x == expected.x() && y == expected.y() && z == expected.z();
}

TEST_F(DebugLinesTest, TracedFrameHasOneGreenLinePairPerWorldLine) {
  if (!haveApitrace()) GTEST_SKIP() << "apitrace is not installed";
  // one_frame builds the same scene and runs the same first tick as this fixture.
  const std::vector<Line> lines = linesOfOneDebugDraw();
  const std::vector<std::string> calls = tracedFrameCalls();
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls.back().rfind("glXSwapBuffers(", 0), 0u);

  // Whole numbers, as the trace reader and the stream both write them.
  std::ostringstream material;
  material << "glMaterialfv(face = GL_FRONT, pname = GL_DIFFUSE, params = {";
  for (int i = 0; i < 4; ++i) material << (i > 0 ? ", " : "") << shown::kLineMaterial[i];
  material << "})";
  const std::string green = material.str();
  size_t groups = 0;
  int strayLineCalls = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("glBegin(", 0) != 0) {
      // glVertex2f, glVertex3f and the like, not glVertexPointer.
      const bool vertex = calls[i].rfind("glVertex", 0) == 0 && std::isdigit(calls[i][8]);
      strayLineCalls += vertex || calls[i] == "glEnd()" || calls[i] == green;
      continue;
    }
    ASSERT_LT(i + 4, calls.size());
    EXPECT_EQ(calls[i], "glBegin(mode = GL_LINES)") << "group " << groups;
    EXPECT_EQ(calls[i + 1], green)
        << "group " << groups << ": " << shown::pinned("shown::kLineMaterial");
    EXPECT_EQ(calls[i + 4], "glEnd()") << "group " << groups;
    if (groups < lines.size()) {
      EXPECT_TRUE(vertexIs(calls[i + 2], lines[groups].from)) << calls[i + 2];
      EXPECT_TRUE(vertexIs(calls[i + 3], lines[groups].to)) << calls[i + 3];
    }
    ++groups;
    i += 4;
  }
  EXPECT_EQ(groups, lines.size());
  EXPECT_EQ(strayLineCalls, 0);
}

}  // namespace
