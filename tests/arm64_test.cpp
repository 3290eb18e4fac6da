// The arm64 build under qemu's user-mode emulator against this build: its physics, and every
// frame's GL calls on a private Xvfb (what the platforms share is the platform suite's).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apitrace_calls.h"
#include "app_process.h"
#include "launchers.h"
#include "physics.h"
#include "private_display.h"
#include "scene_run.h"
#include "shown_scene.h"
#include "test_environment.h"

namespace {

std::string fromEnvironment(const char* name) {
  return requiredEnvironment(name, "scripts/test-arm64");
}

// One line of height-trace's CSV: tick, time, x, y, event.
struct TraceRow {
  int tick = 0;
  double x = 0;
  double y = 0;
  std::string event;
};

// The rows a height-trace program prints; command is run by the shell.
std::vector<TraceRow> heightTrace(const std::string& command) {
  std::vector<TraceRow> rows;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return rows;
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
  EXPECT_EQ(pclose(out), 0) << command;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TraceRow row;
    std::string field;
    std::getline(fields, field, ',');
    row.tick = std::stoi(field);
    std::getline(fields, field, ',');  // time, tick * the tick's 0.016 s
    std::getline(fields, field, ',');
    row.x = std::stod(field);
    std::getline(fields, field, ',');
    row.y = std::stod(field);
    std::getline(fields, row.event);
    rows.push_back(row);
  }
  return rows;
}

// Debian's arm64 Bullet is compiled with fused multiply-add, its x86-64 Bullet without, so the
// two round differently and drift apart; the contacts, and so the overlay events, must not.
//
// The bound: a fused a*b+c skips the rounding of a*b, which moves the result by at most one
// unit roundoff u = 2^-24 of the float operands' size. The sphere's velocity passes through
// k = 30 such operations a substep (Bullet's 10 solver iterations on the 3 rows that move it: the
// contact normal and two friction directions), each off by at most u*vMax, with vMax the speed
// of a free fall from its start onto the floor. A velocity error made at substep n moves every
// later position by it times the substep, so over N substeps, all errors of one sign, positions
// differ by at most N^2/2 * k * u * vMax * substep.
constexpr double kUnitRoundoff = 0x1p-24;
double positionBound(double substeps) {
  const double fall = shown::kSphereStart[1] -
                      (shown::kFloor.centre[1] + shown::kFloor.size[1] / 2) - shown::kSphereRadius;
  const double vMax = std::sqrt(2 * -shown::kGravity[1] * fall);
  return substeps * substeps / 2 * 30 * kUnitRoundoff * vMax * shown::kSubstepSeconds;
}

// The height-trace's positions within positionBound, plus the printed values' last digit 1e-5.
TEST(UnderQemu, HeightTraceHasTheSameEventsAndPositionsWithinTheRoundingBound) {
  const std::vector<TraceRow> native = heightTrace(fromEnvironment("REVIZA1_HEIGHT_TRACE"));
  const std::vector<TraceRow> emulated = heightTrace(fromEnvironment("REVIZA1_QEMU") + " -L / " +
                                                     fromEnvironment("REVIZA1_ARM64_HEIGHT_TRACE"));
  ASSERT_FALSE(native.empty());
  ASSERT_EQ(emulated.size(), native.size());

  const double substeps =
      static_cast<double>(native.back().tick) * shown::kTickSeconds / shown::kSubstepSeconds;
  const double bound = positionBound(substeps) + 1e-5;

  double largestX = 0, largestY = 0;
  std::ostringstream nativeTicks, emulatedTicks;
  for (size_t i = 0; i < native.size(); ++i) {
    ASSERT_EQ(emulated[i].tick, native[i].tick);
    EXPECT_EQ(emulated[i].event, native[i].event) << "tick " << native[i].tick;
    if (!native[i].event.empty()) nativeTicks << ' ' << native[i].tick;
    if (!emulated[i].event.empty()) emulatedTicks << ' ' << emulated[i].tick;
    largestX = std::max(largestX, std::abs(emulated[i].x - native[i].x));
    largestY = std::max(largestY, std::abs(emulated[i].y - native[i].y));
  }
  EXPECT_LT(largestX, bound);
  EXPECT_LT(largestY, bound);
  std::cout << "height-trace: events on ticks" << nativeTicks.str() << " (x86-64),"
            << emulatedTicks.str() << " (arm64); largest difference " << largestY
            << " m in height, " << largestX << " m in x (bound " << bound << " m)\n";
}

// The floats among a call's arguments, in order: a glVertex3f's x, y and z, a glMultMatrixf's
// sixteen entries. recordedCalls writes them so that each reads back as the float passed.
std::vector<float> floatsOf(const std::string& call) {
  std::string text = call.substr(call.find('('));
  for (char& c : text) {
    if (std::strchr("(){},=", c) != nullptr) c = ' ';
  }
  std::vector<float> values;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') values.push_back(value);
  }
  return values;
}

// How many floats lie from a to b: 0 for the same value, 1 for neighbours.
std::int64_t ulpsBetween(float a, float b) {
  const auto ordered = [](float f) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7FFFFFFF) : std::int64_t{bits};
  };
  return std::abs(ordered(a) - ordered(b));
}

std::string nameOf(const std::string& call) { return call.substr(0, call.find('(')); }

// A point of a debug line is a transform applied to a box corner, an axis end or a point of the
// sphere: each coordinate the sum of three products with the basis and the origin's
// coordinate. Computed in any order, fused or not, such a sum of four terms lies within
// gamma_4 * S of its exact value (gamma_n = n u / (1 - n u), S the sum of the terms'
// magnitudes), so the two builds' points differ by at most 2 gamma_4 S. The basis's entries are
// at most 1, so S is at most the origin's largest coordinate plus the half extents with margin;
// the largest S of the static boxes (the floor's) bounds all of them, and the sphere's points
// too while it is above the floor.
double staticPointBound() {
  resetScene();
  double sum = 0;
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btCollisionShape* shape = objects[i]->getCollisionShape();
    if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) continue;
    const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    const btVector3 origin = objects[i]->getWorldTransform().getOrigin().absolute();
    sum = std::max<double>(sum, origin[origin.maxAxis()] + half.x() + half.y() + half.z());
  }
  endScene();
  const double gamma4 = 4 * kUnitRoundoff / (1 - 4 * kUnitRoundoff);
  return 2 * gamma4 * sum;
}

// The bound on the sphere's pose and its points at frame i, the one after tick i + 1: the
// position moves by positionBound at most, the orientation by the same over the radius (an
// angular velocity of a rolling sphere is its speed over its radius, and the same fused
// operations move it), which turns the matrix's rotation entries by up to that angle and the
// points on the sphere by up to that angle times the radius: twice positionBound for the
// radius of 0.5. The static points' rounding comes on top.
double movingBound(size_t frame, double staticBound) {
  const double substeps =
      static_cast<double>(frame + 1) * shown::kTickSeconds / shown::kSubstepSeconds;
  return staticBound + positionBound(substeps) * std::max(2.0, 1.0 / shown::kSphereRadius);
}

// The arm64 program's frames checked against the x86-64 program's, frame i against frame i:
// how many were compared, the largest differences, and the first difference beyond its bound,
// empty if there is none.
struct FrameComparison {
  size_t frames = 0;
  double largestPose = 0, poseBound = 0;
  double largestMoving = 0, movingBound = 0;
  std::int64_t largestStaticUlps = 0;
  double largestStatic = 0, staticBound = 0;
  std::string difference;
};

std::string differenceAt(size_t frame, size_t call, const std::string& arm64,
                         const std::string& x86) {
  const size_t at = firstDifferingCharacter(arm64, x86);
  return "arm64 frame " + std::to_string(frame) + ", call " + std::to_string(call) + ": " +
         callExcerpt(arm64, at) + "\nx86-64 frame " + std::to_string(frame) + ", call " +
         std::to_string(call) + ": " + callExcerpt(x86, at);
}

// A repaint draws its tick's state again, call for call: each tick keeps its first frame.
std::vector<std::vector<std::string>> withoutRepaints(
    std::vector<std::vector<std::string>> frames) {
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

FrameComparison compareFrames(const ProgramCalls& arm64, const ProgramCalls& x86) {
  FrameComparison result;
  if (arm64.startUp != x86.startUp) {
    const auto [a, x] = std::mismatch(arm64.startUp.begin(), arm64.startUp.end(),
                                      x86.startUp.begin(), x86.startUp.end());
    result.difference = "start-up, call " + std::to_string(a - arm64.startUp.begin()) + ":\n" +
                        (a == arm64.startUp.end() ? "(its end)" : *a) + "\n" +
                        (x == x86.startUp.end() ? "(its end)" : *x);
    return result;
  }
  const auto armFrames = withoutRepaints(arm64.frames);
  const auto x86Frames = withoutRepaints(x86.frames);
  const size_t count = std::min(armFrames.size(), x86Frames.size());
  result.staticBound = staticPointBound();

  // The debug-line vertices that stay where they are in every x86-64 frame: those of the floor,
  // the platforms and the trigger. Counted from the frame's first glVertex3f, since the
  // overlay's glyphs, drawn before, vary in number.
  std::vector<std::string> firstVertices;
  for (const std::string& call : x86Frames.empty() ? std::vector<std::string>() : x86Frames[0]) {
    if (startsWith(call, "glVertex3f(")) firstVertices.push_back(call);
  }
  std::vector<bool> still(firstVertices.size(), true);
  for (size_t i = 0; i < count; ++i) {
    size_t vertex = 0;
    for (const std::string& call : x86Frames[i]) {
      if (!startsWith(call, "glVertex3f(")) continue;
      if (vertex < still.size() && call != firstVertices[vertex]) still[vertex] = false;
      ++vertex;
    }
  }

  for (size_t i = 0; i < count; ++i) {
    const std::vector<std::string>& a = armFrames[i];
    const std::vector<std::string>& x = x86Frames[i];
    for (size_t j = 0; j < std::max(a.size(), x.size()); ++j) {
      if (j >= a.size() || j >= x.size() || nameOf(a[j]) != nameOf(x[j])) {
        result.difference =
            "the calls differ in name: " + differenceAt(i, j, j < a.size() ? a[j] : "(its end)",
                                                        j < x.size() ? x[j] : "(its end)");
        return result;
      }
    }
    // The sphere's pose: the first glMultMatrixf after the first glPushMatrix.
    const auto push = std::find(x.begin(), x.end(), "glPushMatrix()");
    const auto pose = std::find_if(
        push, x.end(), [](const std::string& call) { return startsWith(call, "glMultMatrixf("); });
    const double moving = movingBound(i, result.staticBound);
    size_t vertex = 0;
    for (size_t j = 0; j < x.size(); ++j) {
      const bool isVertex = startsWith(x[j], "glVertex3f(");
      const bool isStill = isVertex && vertex < still.size() && still[vertex];
      vertex += isVertex;
      if (a[j] == x[j]) continue;
      const bool isPose = static_cast<ptrdiff_t>(j) == pose - x.begin();
      if (!isPose && !isVertex) {
        result.difference = differenceAt(i, j, a[j], x[j]);
        return result;
      }
      const std::vector<float> av = floatsOf(a[j]), xv = floatsOf(x[j]);
      const double bound = isStill ? result.staticBound : moving;
      for (size_t k = 0; k < av.size() && k < xv.size(); ++k) {
        const double difference = std::abs(static_cast<double>(av[k]) - xv[k]);
        if (!(difference <= bound) || av.size() != xv.size()) {
          result.difference = differenceAt(i, j, a[j], x[j]) + "\nargument " + std::to_string(k) +
                              " differs by " + std::to_string(difference) + ", bound " +
                              std::to_string(bound);
          return result;
        }
        if (isStill) {
          result.largestStatic = std::max(result.largestStatic, difference);
          result.largestStaticUlps = std::max(result.largestStaticUlps, ulpsBetween(av[k], xv[k]));
        } else if (isPose && difference > result.largestPose) {
          result.largestPose = difference;
          result.poseBound = moving;
        } else if (isVertex && difference > result.largestMoving) {
          result.largestMoving = difference;
          result.movingBound = moving;
        }
      }
    }
    ++result.frames;
  }
  return result;
}

// The arm64 program draws what the x86-64 program draws, up to the fused rounding of its
// Bullet. Both run traced at once, each on its own X server, until the overlay has shown the
// sphere's entering the trigger and then the next separation (frames 257 and 277). Frame i of
// one, repaints dropped, is frame i of the other, the first frame included: the same calls in
// the same order, each exactly equal (the start-up before the first frame, materials, arrays,
// glyph bitmaps and raster positions, so every overlay event falls on the same frame, camera
// and boxes), except the sphere's pose and the debug lines' points, which stay within the
// bounds above: the points of the static boxes within staticPointBound, the moving ones and
// the pose within movingBound.
TEST(UnderQemu, EveryFrameMakesTheGlCallsOfTheX86FrameWithinTheRoundingBound) {
  ASSERT_TRUE(std::filesystem::exists(REVIZA1_GLXTRACE))
      << "apitrace's GLX wrapper " REVIZA1_GLXTRACE " is missing";
  const std::string arm64Wrapper = fromEnvironment("REVIZA1_ARM64_GLXTRACE");
  ASSERT_TRUE(std::filesystem::exists(arm64Wrapper))
      << "apitrace's arm64 GLX wrapper " << arm64Wrapper << " is missing";
  const std::string traces = ::testing::TempDir() + "reviza1-" + std::to_string(getpid());
  const std::string arm64Trace = traces + "-arm64.trace";
  const std::string x86Trace = traces + "-x86-64.trace";
  {
    const Launcher& qemu = launcherNamed("qemu");
    PrivateDisplay emulatedDisplay;
    AppProcess emulated = AppProcess::ofCommand(qemuCommand(arm64Wrapper), emulatedDisplay.name(),
                                                {"TRACE_FILE=" + arm64Trace});
    ASSERT_TRUE(emulated.waitForWindow(qemu.windowTimeout));
    PrivateDisplay display;
    // Without the frame probe, which would take the wrapper's place in LD_PRELOAD.
    AppProcess native =
        AppProcess::ofCommand({REVIZA1_BINARY}, display.name(),
                              {"LD_PRELOAD=" REVIZA1_GLXTRACE, "TRACE_FILE=" + x86Trace});
    ASSERT_TRUE(native.waitForWindow(qemu.windowTimeout));
    // The wrappers write the rest of their traces out as the programs exit.
    ASSERT_NO_FATAL_FAILURE(runBothThroughTheTriggerAndClose(qemu, emulated, native));
  }
  const ProgramCalls arm64Calls = takeProgramCalls(arm64Trace);
  const ProgramCalls x86Calls = takeProgramCalls(x86Trace);

  const FrameComparison comparison = compareFrames(arm64Calls, x86Calls);
  EXPECT_TRUE(comparison.difference.empty()) << comparison.difference;
  EXPECT_GE(comparison.frames, 278U);
  std::cout << "GL calls: " << comparison.frames
            << " frames of the arm64 program compared with the x86-64 program's, frame by frame; "
               "largest difference: the sphere's pose "
            << comparison.largestPose << " (bound there " << comparison.poseBound
            << "), moving debug-line points " << comparison.largestMoving << " (bound there "
            << comparison.movingBound << "), static ones " << comparison.largestStatic << ", "
            << comparison.largestStaticUlps << " ulp (bound " << comparison.staticBound
            << (comparison.difference.empty() ? "); every other call equal\n"
                                              : "); they differ beyond that (above)\n");
}

}  // namespace
