// The page's GL calls, recorded under node by the test page (web/call_record.cpp), against the
// native program's, traced by apitrace on a private Xvfb: every frame's, and the solids' arrays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app_process.h"
#include "launchers.h"
#include "native_comparison.h"
#include "private_display.h"

namespace {

// The page's calls: the output of reviza1-calls.js in the test page's files (REVIZA1_PAGE),
// whose frames each end with a line "glutSwapBuffers()".
ProgramCalls pageCalls() {
  const std::string path = REVIZA1_PAGE "/calls.txt";
  std::ifstream record(path);
  EXPECT_TRUE(record.is_open()) << "the page's calls, " << path << ", cannot be read";
  ProgramCalls page;
  std::vector<std::string> frame;
  for (std::string call; std::getline(record, call);) {
    if (call == "glutSwapBuffers()") {
      page.frames.push_back(std::move(frame));
      frame.clear();
    } else {
      frame.push_back(std::move(call));
    }
  }
  return withStartUpSplitOff(std::move(page));
}

// The native program traced from its start until its overlay has shown the trigger's collision
// and the separation after it, then closed.
ProgramCalls nativeCalls() {
  EXPECT_TRUE(std::filesystem::exists(REVIZA1_GLXTRACE))
      << "apitrace's GLX wrapper " REVIZA1_GLXTRACE " is missing";
  const std::string trace =
      ::testing::TempDir() + "reviza1-" + std::to_string(getpid()) + "-native.trace";
  {
    const Launcher& native = launcherNamed("native");
    PrivateDisplay display;
    // Without the frame probe, which would take the wrapper's place in LD_PRELOAD.
    AppProcess app = AppProcess::ofCommand({REVIZA1_BINARY}, display.name(),
                                           recordCalls(REVIZA1_GLXTRACE, trace));
    EXPECT_TRUE(app.waitForWindow(native.windowTimeout));
    EXPECT_NO_FATAL_FAILURE(waitThroughTheTrigger(native, app));
    app.requestClose();
    // The wrapper writes the rest of its trace out as the program exits.
    const Exit exit = app.waitForExit(native.exitTimeout);
    EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
  }
  return takeProgramCalls(trace);
}

// Each run's calls, made and read once for the tests below.
const ProgramCalls& nativeRun() {
  static const ProgramCalls calls = nativeCalls();
  return calls;
}

const ProgramCalls& pageRun() {
  static const ProgramCalls calls = pageCalls();
  return calls;
}

// The page draws what the native program draws: every frame of the native run makes the calls
// of the page's frame of the same tick, arguments and the bytes behind pointers included, read
// exactly (a float that differs in its last bit is a different call), and so does the start-up.
// The page draws every tick once; the native program, in real time, may skip or repeat one.
TEST(PageCalls, EveryFrameMakesTheGlCallsOfTheNativeFrameOfItsTick) {
  const Comparison comparison = compareFrames(nativeRun(), "native", pageRun(), "page", Rounding{});
  EXPECT_TRUE(comparison.difference.empty()) << comparison.difference;
  // The native program ran until its overlay had shown that separation.
  EXPECT_GE(comparison.lastTick, separationAfterTheTriggerTick());
  std::cout << comparison.summary("native", "page") << '\n';
}

// WebAssembly's floats are IEEE 754 single precision, rounded to nearest with no fused
// operations unless asked for, as x86-64's SSE: the page's Bullet, built from the same Debian
// source, steps the scene to the native build's digits (height-trace.csv among the test page's
// files: height-trace run under node).
TEST(PageCalls, HeightTraceUnderNodeIsTheNativeOne) {
  const std::string path = REVIZA1_PAGE "/height-trace.csv";
  std::ifstream file(path);
  ASSERT_TRUE(file.is_open()) << "the page's height-trace, " << path << ", cannot be read";
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const TraceComparison comparison =
      compareHeightTraces(page, launcherNamed("native").heightTrace(), Rounding{});
  EXPECT_EQ(comparison.difference, "");
  std::cout << "height-trace: under node the native build's " << comparison.lines << " lines\n";
}

// The calls of each solid a frame draws, from its enabling of the client arrays to their
// disabling: what glutSolidSphere or glutSolidCube hands GL.
std::vector<std::vector<std::string>> solidsOf(const std::vector<std::string>& frame) {
  const std::string enable = "glEnableClientState(array = GL_VERTEX_ARRAY)";
  const std::string disable = "glDisableClientState(array = GL_NORMAL_ARRAY)";
  std::vector<std::vector<std::string>> solids;
  for (auto at = std::find(frame.begin(), frame.end(), enable); at != frame.end();
       at = std::find(at, frame.end(), enable)) {
    const auto end = std::find(at, frame.end(), disable);
    solids.emplace_back(at, end == frame.end() ? end : end + 1);
    at = end;
  }
  return solids;
}

// The bytes of a call's blob, empty if it has none.
std::vector<std::uint8_t> blobOf(const std::string& call) {
  const size_t from = call.find("blob(");
  std::vector<std::uint8_t> bytes;
  if (from == std::string::npos) return bytes;
  for (size_t at = from + 5; at + 1 < call.size() && call[at] != ')'; at += 2) {
    std::uint8_t byte = 0;
    std::from_chars(call.data() + at, call.data() + at + 2, byte, 16);
    bytes.push_back(byte);
  }
  return bytes;
}

// A float array's vertex as the bytes hold it: its three values, each the shortest decimal that
// reads back as the float, in the byte order of both machines, x86-64's and wasm's.
constexpr size_t kVertexBytes = 3 * sizeof(float);

std::string shownVertex(const std::vector<std::uint8_t>& bytes, size_t vertex) {
  if ((vertex + 1) * kVertexBytes > bytes.size()) return "(none)";
  float values[3];
  std::memcpy(values, &bytes[vertex * kVertexBytes], kVertexBytes);
  std::string text = "(";
  for (const float value : values) {
    char digits[32];
    text += text.size() > 1 ? ", " : "";
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  return text + ")";
}

// An index array's values, in the same byte order.
std::vector<std::uint16_t> indicesOf(const std::string& call) {
  const std::vector<std::uint8_t> bytes = blobOf(call);
  std::vector<std::uint16_t> indices(bytes.size() / 2);
  std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
  return indices;
}

// Where the page's calls for a solid first differ from freeglut's: the number of draws, else
// the vertex or index of an array that differs, else the calls; empty if they are the same.
std::string solidDifference(const std::string& solid, const std::vector<std::string>& page,
                            const std::vector<std::string>& native) {
  const auto [p, n] = std::mismatch(page.begin(), page.end(), native.begin(), native.end());
  if (p == page.end() && n == native.end()) return {};
  const auto draws = [](auto from, auto to) {
    return std::count_if(
        from, to, [](const std::string& call) { return startsWith(call, "glDrawElements("); });
  };
  const auto pageDraws = draws(page.begin(), page.end());
  const auto nativeDraws = draws(native.begin(), native.end());
  if (pageDraws != nativeDraws) {
    return solid + ": " + std::to_string(pageDraws) + " draws in the page, " +
           std::to_string(nativeDraws) + " from freeglut";
  }
  const std::string draw = solid + ", draw " + std::to_string(draws(page.begin(), p) + 1);
  std::string calls = draw + "\n" + firstDifference("page", page, "freeglut", native);
  if (p == page.end() || n == native.end()) return calls;
  const bool normals = startsWith(*p, "glNormalPointer(");
  if (normals || startsWith(*p, "glVertexPointer(")) {
    const std::vector<std::uint8_t> got = blobOf(*p), expected = blobOf(*n);
    if (got != expected) {
      size_t vertex = 0;
      while ((vertex + 1) * kVertexBytes <= std::min(got.size(), expected.size()) &&
             std::equal(&got[vertex * kVertexBytes], &got[(vertex + 1) * kVertexBytes],
                        &expected[vertex * kVertexBytes])) {
        ++vertex;
      }
      return draw + ": vertex " + std::to_string(vertex) + "'s " +
             (normals ? "normal" : "position") + " is " + shownVertex(got, vertex) +
             " in the page, " + shownVertex(expected, vertex) + " from freeglut (" +
             std::to_string(got.size() / kVertexBytes) + " and " +
             std::to_string(expected.size() / kVertexBytes) + " vertices)";
    }
  }
  if (startsWith(*p, "glDrawElements(")) {
    const std::vector<std::uint16_t> got = indicesOf(*p), expected = indicesOf(*n);
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (g != got.end() || e != expected.end()) {
      const auto shown = [](auto at, auto end) {
        return at == end ? "(none)" : std::to_string(*at);
      };
      return draw + ": index " + std::to_string(g - got.begin()) + " is " + shown(g, got.end()) +
             " in the page, " + shown(e, expected.end()) + " from freeglut (" +
             std::to_string(got.size()) + " and " + std::to_string(expected.size()) + " indices)";
    }
  }
  return calls;
}

// The page's sphere and cube are freeglut's: the 32 x 16 sphere's and the unit cube's vertices,
// normals and triangle strips, in freeglut's order, as the program's first frame hands them to
// GL, exactly. Every vertex counts, seen in the scene or not: a normal turned the wrong way on a
// face no frame shows, or a strip left out, fails here.
TEST(PageCalls, TheSolidsHandGlFreeglutsVerticesNormalsAndOrder) {
  ASSERT_FALSE(nativeRun().frames.empty());
  ASSERT_FALSE(pageRun().frames.empty());
  const auto native = solidsOf(nativeRun().frames.front());
  const auto page = solidsOf(pageRun().frames.front());
  // The sphere, then the floor's and the two platforms' boxes.
  const std::vector<std::string> names{"the sphere (32 slices, 16 stacks)", "the floor's cube",
                                       "the first platform's cube", "the second platform's cube"};
  ASSERT_EQ(native.size(), names.size());
  ASSERT_EQ(page.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(solidDifference(names[i], page[i], native[i]), "");
  }
}

}  // namespace
