// The Windows build of the program under Wine on a private Xvfb: every frame's GL calls against
// the Linux build's (what the platforms share is the platform suite's).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "apitrace_calls.h"
#include "app_process.h"
#include "launchers.h"
#include "private_display.h"
#include "shown_scene.h"

namespace {

// What a program started with it records: its GL calls, into trace, through apitrace's GLX
// wrapper. Under Wine these are the host's GL calls that Wine's opengl32 forwards the Windows
// program's calls to; the Wine server, which scripts/test-windows starts outside the wrapper,
// records none.
std::vector<std::string> recordCalls(const std::string& trace) {
  return {"LD_PRELOAD=" REVIZA1_GLXTRACE, "TRACE_FILE=" + trace};
}

// The pose of the first solid that a frame draws, the sphere, the one body that moves: it
// tells which tick the frame shows. Empty if the frame draws none.
std::string spherePose(const std::vector<std::string>& frame) {
  const auto push = std::find(frame.begin(), frame.end(), "glPushMatrix()");
  const auto pose = std::find_if(push, frame.end(), [](const std::string& call) {
    return startsWith(call, "glMultMatrixf(");
  });
  return pose == frame.end() ? std::string() : *pose;
}

// Where the calls of the Windows program's part first differ from those of the Linux
// program's, with the call on both sides; empty if they are the same.
std::string firstDifference(const std::string& windowsPart,
                            const std::vector<std::string>& windowsCalls,
                            const std::string& linuxPart,
                            const std::vector<std::string>& linuxCalls) {
  const auto [w, l] =
      std::mismatch(windowsCalls.begin(), windowsCalls.end(), linuxCalls.begin(), linuxCalls.end());
  if (w == windowsCalls.end() && l == linuxCalls.end()) return {};
  const std::string call = std::to_string(w - windowsCalls.begin());
  if (w == windowsCalls.end() || l == linuxCalls.end()) {
    return windowsPart + ", call " + call + ": " + (w == windowsCalls.end() ? "(its end)" : *w) +
           "\n" + linuxPart + ", call " + call + ": " + (l == linuxCalls.end() ? "(its end)" : *l);
  }
  const size_t at = firstDifferingCharacter(*w, *l);
  return windowsPart + ", call " + call + ": " + callExcerpt(*w, at) + "\n" + linuxPart +
         ", call " + call + ": " + callExcerpt(*l, at);
}

// On Windows freeglut shows the new window before glutCreateWindow returns, and the window's
// first WM_SIZE, sent inside that ShowWindow, comes before main has registered resize, so
// freeglut's default reshape sets the viewport to the window's size. (Traced under Wine with
// WINEDEBUG=+relay, this glViewport returns into freeglut's fghOnReshapeNotify, inside the
// ShowWindow of fgPlatformOpenWindow: it is freeglut's call, not Wine's.) On X the first size
// arrives as an event inside the main loop, which resize handles.
const std::string kLeadInViewport =
    "glViewport(x = 0, y = 0, width = " + std::to_string(shown::kWidth) +
    ", height = " + std::to_string(shown::kHeight) + ")";

// The Windows program's frames checked against the Linux program's frames of the same ticks:
// how many were compared, and the first difference, empty if there is none.
struct Comparison {
  int frames = 0;
  std::string difference;
};

Comparison compare(ProgramCalls windows, const ProgramCalls& onLinux) {
  Comparison result;
  if (!windows.startUp.empty() && windows.startUp.front() == kLeadInViewport) {
    windows.startUp.erase(windows.startUp.begin());
  }
  result.difference =
      firstDifference("Windows start-up", windows.startUp, "Linux start-up", onLinux.startUp);
  if (!result.difference.empty()) return result;

  // A repaint draws its tick's state again: each pose maps to its first Linux frame.
  std::map<std::string, size_t> linuxFrameOf;
  for (size_t j = onLinux.frames.size(); j-- > 0;) linuxFrameOf[spherePose(onLinux.frames[j])] = j;
  // The first Linux frame of the tick after the last one compared.
  size_t next = 0;
  for (size_t i = 0; i < windows.frames.size(); ++i) {
    const std::string pose = spherePose(windows.frames[i]);
    const auto found = linuxFrameOf.find(pose);
    if (found == linuxFrameOf.end() || (i == 0 && found->second != 0)) {
      // The Windows program may have run on past the last tick that the Linux one drew.
      if (i > 0 && next == onLinux.frames.size()) break;
      result.difference =
          "Windows frame " + std::to_string(i) + ", the sphere: " + pose + "\nLinux frame " +
          std::to_string(next) + ", of the tick due next, the sphere: " +
          (next < onLinux.frames.size() ? spherePose(onLinux.frames[next]) : "(no frame)");
      return result;
    }
    result.difference = firstDifference("Windows frame " + std::to_string(i), windows.frames[i],
                                        "Linux frame " + std::to_string(found->second),
                                        onLinux.frames[found->second]);
    if (!result.difference.empty()) return result;
    ++result.frames;
    next = found->second;
    while (next < onLinux.frames.size() && spherePose(onLinux.frames[next]) == pose) ++next;
  }
  return result;
}

// The Windows program draws what the Linux program draws. Both run traced at once, each on
// its own X server, until the overlay has shown the sphere's entering the trigger and then the
// next separation (frames 257 and 277); every frame of the Windows program must make the GL
// calls of the Linux program's frame of the same tick, arguments and the bytes behind pointers
// included, and so must the start-up before the first frame. The calls are read exactly
// (recordedCalls): a float that differs in its last bit is a different call.
TEST(UnderWine, EveryFrameMakesTheGlCallsOfTheLinuxFrameOfItsTick) {
  ASSERT_TRUE(std::filesystem::exists(REVIZA1_GLXTRACE))
      << "apitrace's GLX wrapper " REVIZA1_GLXTRACE " is missing";
  const std::string traces = ::testing::TempDir() + "reviza1-" + std::to_string(getpid());
  const std::string windowsTrace = traces + "-windows.trace";
  const std::string linuxTrace = traces + "-linux.trace";
  {
    const Launcher& wine = launcherNamed("wine");
    LaunchedApp windows(wine, recordCalls(windowsTrace));
    PrivateDisplay display;
    // Without the frame probe, which would take the wrapper's place in LD_PRELOAD.
    AppProcess onLinux =
        AppProcess::ofCommand({REVIZA1_BINARY}, display.name(), recordCalls(linuxTrace));
    ASSERT_TRUE(onLinux.waitForWindow(kWindowTimeout));
    ASSERT_TRUE(windows.waitUntilShown());
    // The wrapper writes the rest of its trace out as the program exits.
    ASSERT_NO_FATAL_FAILURE(runBothThroughTheTriggerAndClose(wine, windows.app, onLinux));
  }
  const ProgramCalls windowsCalls = takeProgramCalls(windowsTrace);
  const ProgramCalls linuxCalls = takeProgramCalls(linuxTrace);

  const Comparison comparison = compare(windowsCalls, linuxCalls);
  EXPECT_TRUE(comparison.difference.empty()) << comparison.difference;
  EXPECT_GE(comparison.frames, 250);
  std::cout << "GL calls: " << comparison.frames
            << " frames of the Windows program compared with the Linux program's of the same "
               "ticks, floats bit for bit and blobs byte for byte: "
            << (comparison.difference.empty() ? "largest difference 0" : "they differ (above)")
            << '\n';
}

}  // namespace
