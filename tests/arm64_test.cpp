// The arm64 builds under qemu's user-mode emulator against this build: every frame's GL calls
// on a private Xvfb (what the platforms share, its height-trace among them, is the platform
// suite's).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "app_process.h"
#include "launchers.h"
#include "native_comparison.h"
#include "private_display.h"

namespace {

class UnderQemu : public testing::TestWithParam<const char*> {};

// An arm64 program draws what the x86-64 program draws, within its row's rounding: exactly for
// the exact build, up to the rounding of Debian's fused Bullet for the package's. Both run
// traced at once, each on its own X server, until the overlay has shown the sphere's entering
// the trigger and then the next separation. Each frame is held to the x86-64 frame of its tick:
// the same calls in the same order, each exactly equal (the start-up before the first frame,
// materials, arrays, glyph bitmaps and raster positions, so every overlay event falls on the
// same tick, camera and boxes), except, where the row has a rounding, the sphere's pose and the
// debug lines' points, which stay within it (launchers.cpp).
TEST_P(UnderQemu, EveryFrameMakesTheGlCallsOfTheX86FrameWithinTheRowsRounding) {
  const Launcher& qemu = launcherNamed(GetParam());
  ASSERT_TRUE(std::filesystem::exists(REVIZA1_GLXTRACE))
      << "apitrace's GLX wrapper " REVIZA1_GLXTRACE " is missing";
  ASSERT_TRUE(std::filesystem::exists(REVIZA1_ARM64_GLXTRACE))
      << "apitrace's arm64 GLX wrapper " REVIZA1_ARM64_GLXTRACE " is missing";
  const std::string traces = ::testing::TempDir() + "reviza1-" + std::to_string(getpid());
  const std::string arm64Trace = traces + "-arm64.trace";
  const std::string x86Trace = traces + "-x86-64.trace";
  {
    PrivateDisplay emulatedDisplay;
    AppProcess emulated =
        AppProcess::ofCommand(qemuCommand(qemu.arm64Program, REVIZA1_ARM64_GLXTRACE),
                              emulatedDisplay.name(), {"TRACE_FILE=" + arm64Trace});
    ASSERT_TRUE(emulated.waitForWindow(qemu.windowTimeout));
    PrivateDisplay display;
    // Without the frame probe, which would take the wrapper's place in LD_PRELOAD.
    AppProcess native = AppProcess::ofCommand({REVIZA1_BINARY}, display.name(),
                                              recordCalls(REVIZA1_GLXTRACE, x86Trace));
    ASSERT_TRUE(native.waitForWindow(qemu.windowTimeout));
    // The wrappers write the rest of their traces out as the programs exit.
    ASSERT_NO_FATAL_FAILURE(runBothThroughTheTriggerAndClose(qemu, emulated, native));
  }
  const ProgramCalls arm64Calls = takeProgramCalls(arm64Trace);
  const ProgramCalls x86Calls = takeProgramCalls(x86Trace);

  const Comparison comparison =
      compareFrames(arm64Calls, "arm64", x86Calls, "x86-64", qemu.rounding);
  EXPECT_TRUE(comparison.difference.empty()) << comparison.difference;
  // Both ran until their overlays had shown that separation.
  EXPECT_GE(comparison.lastTick, separationAfterTheTriggerTick());
  std::cout << qemu.name << ": " << comparison.summary("arm64", "x86-64") << '\n';
}

// The qemu rows this build was configured for.
std::vector<const char*> qemuRows() {
  std::vector<const char*> names;
  for (const Launcher& row : launchers()) {
    if (row.arm64Program != nullptr) names.push_back(row.name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Rows, UnderQemu, testing::ValuesIn(qemuRows()),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
