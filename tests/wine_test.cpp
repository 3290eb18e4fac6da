// The Windows build of the program under Wine on a private Xvfb: every frame's GL calls against
// the Linux build's (what the platforms share is the platform suite's).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_process.h"
#include "launchers.h"
#include "native_comparison.h"
#include "private_display.h"
#include "shown_scene.h"

namespace {

// On Windows freeglut shows the new window before glutCreateWindow returns, and the window's
// first WM_SIZE, sent inside that ShowWindow, comes before main has registered resize, so
// freeglut's default reshape sets the viewport to the window's size. (Traced under Wine with
// WINEDEBUG=+relay, this glViewport returns into freeglut's fghOnReshapeNotify, inside the
// ShowWindow of fgPlatformOpenWindow: it is freeglut's call, not Wine's.) On X the first size
// arrives as an event inside the main loop, which resize handles.
const std::string kLeadInViewport =
    "glViewport(x = 0, y = 0, width = " + std::to_string(shown::kWidth) +
    ", height = " + std::to_string(shown::kHeight) + ")";

// The Windows program's frames against the Linux program's, once freeglut's lead-in viewport
// is left out.
Comparison compare(ProgramCalls windows, const ProgramCalls& onLinux, const Rounding& rounding) {
  if (!windows.startUp.empty() && windows.startUp.front() == kLeadInViewport) {
    windows.startUp.erase(windows.startUp.begin());
  }
  return compareFrames(windows, "Windows", onLinux, "Linux", rounding);
}

// The Windows program draws what the Linux program draws. Both run traced at once, each on
// its own X server, until the overlay has shown the sphere's entering the trigger and then the
// next separation; every frame of the Windows program must make the GL calls of the Linux
// program's frame of the same tick, arguments and the bytes behind pointers included, and so
// must the start-up before the first frame. The calls are read exactly (recordedCalls): a float
// that differs in its last bit is a different call.
TEST(UnderWine, EveryFrameMakesTheGlCallsOfTheLinuxFrameOfItsTick) {
  ASSERT_TRUE(std::filesystem::exists(REVIZA1_GLXTRACE))
      << "apitrace's GLX wrapper " REVIZA1_GLXTRACE " is missing";
  const std::string traces = ::testing::TempDir() + "reviza1-" + std::to_string(getpid());
  const std::string windowsTrace = traces + "-windows.trace";
  const std::string linuxTrace = traces + "-linux.trace";
  const Launcher& wine = launcherNamed("wine");
  {
    LaunchedApp windows(wine, {}, recordCalls(REVIZA1_GLXTRACE, windowsTrace));
    PrivateDisplay display;
    // Without the frame probe, which would take the wrapper's place in LD_PRELOAD.
    AppProcess onLinux = AppProcess::ofCommand({REVIZA1_BINARY}, display.name(),
                                               recordCalls(REVIZA1_GLXTRACE, linuxTrace));
    ASSERT_TRUE(onLinux.waitForWindow(kWindowTimeout));
    ASSERT_TRUE(windows.waitUntilShown());
    // The wrapper writes the rest of its trace out as the program exits.
    ASSERT_NO_FATAL_FAILURE(runBothThroughTheTriggerAndClose(wine, windows.app, onLinux));
  }
  const ProgramCalls windowsCalls = takeProgramCalls(windowsTrace);
  const ProgramCalls linuxCalls = takeProgramCalls(linuxTrace);

  const Comparison comparison = compare(windowsCalls, linuxCalls, wine.rounding);
  EXPECT_TRUE(comparison.difference.empty()) << comparison.difference;
  // Both ran until their overlays had shown that separation.
  EXPECT_GE(comparison.lastTick, separationAfterTheTriggerTick());
  std::cout << comparison.summary("Windows", "Linux") << '\n';
}

}  // namespace
