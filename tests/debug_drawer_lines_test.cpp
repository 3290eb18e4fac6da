// The debug drawer's mode and what the world sends it, without GL: lines are recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "debug_drawer.h"
#include "physics.h"
#include "recording_drawer.h"
#include "scene_geometry.h"
#include "shell.h"
#include "shown_scene.h"

namespace {

struct ToggleCase {
  const char* name;
  int mode;
  int flag;
  int expected;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleDebugFlagTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleDebugFlagTest, SwitchesTheFlagAsOne) {
  DebugDrawer drawer;
  drawer.setDebugMode(GetParam().mode);
  drawer.toggleDebugFlag(GetParam().flag);
  EXPECT_EQ(drawer.getDebugMode(), GetParam().expected);
}

constexpr int wireframe = btIDebugDraw::DBG_DrawWireframe;
constexpr int contacts = btIDebugDraw::DBG_DrawContactPoints;
constexpr int frames = btIDebugDraw::DBG_DrawFrames;
constexpr int aabb = btIDebugDraw::DBG_DrawAabb;

INSTANTIATE_TEST_SUITE_P(
    Modes, ToggleDebugFlagTest,
    // Other bits of the mode stay as they are.
    ::testing::Values(
        ToggleCase{"OneOfTwoSetClearsBoth", wireframe | aabb, wireframe | contacts, aabb},
        ToggleCase{"NeitherSetSetsBoth", aabb, wireframe | frames, aabb | wireframe | frames},
        ToggleCase{"BothSetClearsBoth", wireframe | frames, wireframe | frames, 0},
        ToggleCase{"ZeroChangesNothing", wireframe | frames, 0, wireframe | frames}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return info.param.name; });

TEST(DebugDrawerTest, NewDrawerReportsModeZero) { EXPECT_EQ(DebugDrawer().getDebugMode(), 0); }

class WorldDebugDrawTest : public PhysicsScene {
 protected:
  void SetUp() override {
    PhysicsScene::SetUp();
    // The program's own first tick: it runs no substep, so every object is at its start.
    stepScene();
    lines = linesOfOneDebugDraw();
  }

  std::vector<Line> lines;
};

TEST_F(WorldDebugDrawTest, InitPhysicsAttachesDrawerWithWireframeAndFrames) {
  EXPECT_EQ(debugDrawer->getDebugMode(), shown::kDebugMode) << shown::pinned("shown::kDebugMode");
  EXPECT_EQ(world->getDebugDrawer(), debugDrawer);
}

bool near(const btVector3& a, const btVector3& b, float tolerance) {
  return (a - b).length() <= tolerance;
}

TEST_F(WorldDebugDrawTest, TriggerOutlineIsItsTwelveBoxEdges) {
  // Bullet outlines a box with its margin included: the full half extents around the centre,
  // not the inner box 0.04 smaller.
  const btVector3 centre = vectorOf(shown::kTrigger.centre);
  const btVector3 half = vectorOf(shown::kTrigger.size) / 2;
  std::vector<btVector3> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back(centre + half * btVector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
  }
  const auto cornerIndex = [&](const btVector3& p) {
    for (int i = 0; i < 8; ++i) {
      if (near(p, corners[i], 1e-5f)) return i;
    }
    return -1;
  };
  std::set<std::pair<int, int>> edges;
  int cornerLines = 0;
  for (const Line& line : lines) {
    const int a = cornerIndex(line.from);
    const int b = cornerIndex(line.to);
    if (a < 0 || b < 0) continue;
    ++cornerLines;
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  // The edges of a box join corners that differ in one coordinate: one bit of the index.
  std::set<std::pair<int, int>> boxEdges;
  for (int a = 0; a < 8; ++a) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      if ((a & bit) == 0) boxEdges.insert({a, a | bit});
    }
  }
  EXPECT_EQ(cornerLines, 12) << shown::pinned("shown::kTrigger");
  EXPECT_EQ(edges, boxEdges) << shown::pinned("shown::kTrigger");
}

struct FrameCase {
  const char* object;
  const char* entries;
  const float* origin;
  const float* rotation;
};

TEST_F(WorldDebugDrawTest, AxisFramesPointAlongEachObjectsAxes) {
  // The platforms are half-turns about an axis 10 degrees off x, which tilts their long axis
  // 20 degrees from the horizontal and turns their local y down; the sphere and the floor
  // are half-turns about x; the trigger is not rotated.
  const FrameCase cases[] = {
      {"sphere", "shown::kSphereStart, shown::kSphereRotation", shown::kSphereStart,
       shown::kSphereRotation},
      {"floor", "shown::kFloor", shown::kFloor.centre, shown::kFloor.rotation},
      {"first platform", "shown::kFirstPlatform", shown::kFirstPlatform.centre,
       shown::kFirstPlatform.rotation},
      {"second platform", "shown::kSecondPlatform", shown::kSecondPlatform.centre,
       shown::kSecondPlatform.rotation},
      {"trigger", "shown::kTrigger", shown::kTrigger.centre, shown::kTrigger.rotation},
  };
  // Bullet draws each frame as three lines from the origin, x, y and z in that order, of
  // the length 0.1 its collision world asks for.
  constexpr float frameLength = 0.1f;
  for (const FrameCase& frame : cases) {
    const std::string designed = shown::pinned(frame.entries);
    std::vector<btVector3> axes;
    for (const Line& line : lines) {
      if (near(line.from, vectorOf(frame.origin), 1e-5f)) axes.push_back(line.to - line.from);
    }
    ASSERT_EQ(axes.size(), 3u) << frame.object << ": axis lines from its centre; " << designed;
    for (int i = 0; i < 3; ++i) {
      const btVector3 expected = basisOf(frame.rotation).getColumn(i);
      EXPECT_NEAR(axes[i].length(), frameLength, 1e-5f) << frame.object << " axis " << i;
      EXPECT_TRUE(near(axes[i].normalized(), expected, 1e-3f))
          << frame.object << " axis " << i << ": " << axes[i].x() << ", " << axes[i].y() << ", "
          << axes[i].z() << "; " << designed;
    }
  }
}

struct ContactCase {
  const char* name;
  float distance;
  btVector3 end;
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class ContactPointTest : public ::testing::TestWithParam<ContactCase> {};

TEST_P(ContactPointTest, IsOneLineAlongTheNormalScaledByDistance) {
  RecordingDrawer recorder;
  const btVector3 point(1, 2, 3);
  const btVector3 colour(0.5f, 0.25f, 1);
  recorder.drawContactPoint(point, btVector3(0, 1, 0), GetParam().distance, 7, colour);
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].from, point);
  EXPECT_TRUE(near(recorder.lines[0].to, GetParam().end, 1e-6f));
  EXPECT_EQ(recorder.lines[0].colour, colour);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, ContactPointTest,
    ::testing::Values(ContactCase{"ZeroLengthAtThePoint", 0, btVector3(1, 2, 3)},
                      ContactCase{"PenetrationRunsAgainstTheNormal", -0.5f, btVector3(1, 1.5f, 3)},
                      ContactCase{"GapRunsAlongTheNormal", 0.25f, btVector3(1, 2.25f, 3)}),
    [](const ::testing::TestParamInfo<ContactCase>& info) { return info.param.name; });

}  // namespace
