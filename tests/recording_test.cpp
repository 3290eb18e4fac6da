// The GIF a recording of the program's window makes (scripts/lib/window.sh, record_window), frame
// by frame: the debug lines' green in every frame, and the sphere's blue in every frame recorded
// before the sphere can have left the camera's view. tests/recording makes the recording and
// names it in REVIZA1_RECORDING.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "image.h"
#include "scene_image.h"
#include "scene_run.h"
#include "shown_scene.h"
#include "test_environment.h"

namespace {

// What a command prints on its standard output; fails the test when it does not succeed.
std::string checkedOutput(const std::string& command) {
  const std::optional<std::string> output = commandOutput(command);
  EXPECT_TRUE(output) << command << " did not succeed";
  return output.value_or("");
}

// One frame of the GIF as a viewer shows it, and when it is shown, in seconds from the first.
struct Frame {
  Image image;
  double seconds = 0;
};

// ImageMagick's coalescing turns each frame into the whole picture it shows (the GIF stores most
// frames as the part that changed); its binary PPMs, without comments, follow one another.
std::vector<Frame> gifFrames(const std::string& gif) {
  const std::string ppm = checkedOutput("convert '" + gif + "' -coalesce -strip ppm:-");
  std::istringstream delays(checkedOutput("identify -format '%T\\n' '" + gif + "'"));
  std::vector<Frame> frames;
  // Summed in whole centiseconds, as the GIF gives them, so that the times print as such.
  int centiseconds = 0;
  for (size_t at = 0; at < ppm.size();) {
    Frame frame;
    frame.seconds = centiseconds / 100.0;
    int width = 0;
    int height = 0;
    int consumed = 0;
    if (std::sscanf(ppm.c_str() + at, "P6 %d %d 255%n", &width, &height, &consumed) != 2 ||
        consumed == 0) {
      ADD_FAILURE() << "no PPM header at byte " << at << " of " << gif << "'s frames";
      break;
    }
    // One whitespace byte ends the header.
    at += static_cast<size_t>(consumed) + 1;
    frame.image.width = width;
    frame.image.height = height;
    for (int pixel = 0; pixel < width * height && at + 3 <= ppm.size(); ++pixel, at += 3) {
      const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.data() + at);
      frame.image.pixels.push_back(static_cast<std::uint32_t>(rgb[0]) << 16 |
                                   static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]);
    }
    int delay = 0;
    delays >> delay;
    centiseconds += delay;
    frames.push_back(frame);
  }
  return frames;
}

// Its time for a message, as the GIF gives it: 0.2, not the double nearest to it in full.
std::string shownAt(const Frame& frame) {
  std::ostringstream text;
  text << "at " << frame.seconds << " s";
  return text.str();
}

const std::vector<Frame>& recording() {
  static const std::vector<Frame> frames =
      gifFrames(requiredEnvironment("REVIZA1_RECORDING", "tests/recording"));
  return frames;
}

// Whether a pixel shows a diffuse material under light 0 as the fixed-function lighting makes
// it: in every channel 255 * (0.04 + diffuse * f), 0.04 being GL's global ambient 0.2 times the
// default material ambient 0.2, light 0 white (shown::kLightDiffuse) and no specular; f, the
// cosine of the light's angle to the surface, at least leastLight. f is read from the channel
// where the material is strongest.
//
// The GIF allows each channel 16 of 255 off that line. Its 64 colours are each the mean of the
// pixels they stand for, and one material's shades lie on one line in RGB, so a colour that
// stands for them alone stays on it but for rounding; one that also takes in pixels of another
// colour is drawn off it. That happens most where the shades are darkest, near the ambient term
// all materials share, which leastLight keeps the check clear of. 64 colours for the scene's six
// (four materials, the white text, the grey clear colour) leave each material about ten along
// its some 170 levels, about 16 apart: a colour drawn off its line by up to one such step still
// counts, and no other material's comes that near (below).
bool showsLitMaterial(const Rgb& c, const float* diffuse, double leastLight) {
  constexpr double kAmbient = 0.2 * 0.2;
  constexpr double kPaletteAllowance = 16;
  int strongest = 0;
  for (int i = 1; i < 3; ++i) {
    if (diffuse[i] > diffuse[strongest]) strongest = i;
  }
  const double f = (c[strongest] / 255.0 - kAmbient) / diffuse[strongest];
  if (f < leastLight) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(c[i] - 255 * (kAmbient + diffuse[i] * shown::kLightDiffuse[i] * f)) >
        kPaletteAllowance) {
      return false;
    }
  }
  return true;
}

// A fifth of the light, where the frame tests count a surface as lit (tests/scene_frame.h):
// dimmer shades are where the palette mixes materials. The sphere's side towards light 0, which
// lies behind the camera, faces the camera, and the frame tests require the lines lit by that
// much (debug_drawer_test). No other surface comes within the allowance of these two materials:
// only the sphere has blue above its green, and only the lines have green with red and blue at
// the ambient term alone.
constexpr double kLeastLight = 0.2;

int countLit(const Image& image, const float* diffuse) {
  int count = 0;
  for (const std::uint32_t pixel : image.pixels) {
    if (showsLitMaterial(channels(pixel), diffuse, kLeastLight)) ++count;
  }
  return count;
}

// The last tick up to which the sphere, as drawn, lies wholly inside the window, found by
// stepping a fresh scene as the program does: the cube around it (its radius from
// shown::kSphereRadius), whose picture holds the sphere's, projects inside the drawing area
// (shown::kWidth by shown::kHeight) through the camera as it must be (shown::kCamera). Once off
// the floor's edge it falls out of the view for good.
int lastTickWhollyInView() {
  const View view = sceneView(shown::kWidth, shown::kHeight);
  int last = -1;
  bool left = false;
  resetScene();
  runTicks(kSceneTicks, [&](int tick) {
    const btVector3 centre = drawnSpherePose().getOrigin();
    for (int corner = 0; corner < 8 && !left; ++corner) {
      const btScalar r = shown::kSphereRadius;
      const btVector3 point =
          centre + btVector3((corner & 1) != 0 ? r : -r, (corner & 2) != 0 ? r : -r,
                             (corner & 4) != 0 ? r : -r);
      const WindowPoint p = projectPoint(view, point);
      left = p.x < 0 || p.y < 0 || p.x > shown::kWidth || p.y > shown::kHeight;
    }
    if (!left) last = tick;
  });
  endScene();
  return last;
}

TEST(Recording, EveryFrameShowsTheDebugLinesGreen) {
  const std::vector<Frame>& frames = recording();
  ASSERT_FALSE(frames.empty()) << "the recording holds no frame";
  for (size_t i = 0; i < frames.size(); ++i) {
    // The floor's outline and the trigger box's stand still in view all the time.
    EXPECT_GT(countLit(frames[i].image, shown::kLineMaterial), 0)
        << "frame " << i << " (" << shownAt(frames[i])
        << ") shows no debug line: no pixel of the lines' material (0, 1, 0) under light 0, "
           "shown::kLineMaterial and shown::kLightDiffuse in scene/shown_scene.h";
  }
}

TEST(Recording, EveryFrameBeforeTheSphereLeavesTheViewShowsItsBlue) {
  const std::vector<Frame>& frames = recording();
  ASSERT_FALSE(frames.empty()) << "the recording holds no frame";
  const int lastInView = lastTickWhollyInView();
  ASSERT_GT(lastInView, 0) << "the sphere starts outside the view";
  // Frame i is grabbed at its GIF time after the program's first frame, which shows main's own
  // first tick. The program runs at most one tick every shown::kTickPeriodSeconds (its timer is
  // armed again only once a tick has run, on a clock of whole milliseconds, which can bring one
  // tick early), so by then it has drawn no tick after this bound; a busy machine only runs the
  // ticks slower. A second is allowed for a grab, or the first frame's detection, that comes
  // late.
  constexpr double kLateGrabSeconds = 1;
  int checked = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int latestTick =
        2 + static_cast<int>((frames[i].seconds + kLateGrabSeconds) / shown::kTickPeriodSeconds);
    if (latestTick > lastInView) break;
    ++checked;
    EXPECT_GT(countLit(frames[i].image, shown::kSphereMaterial), 0)
        << "frame " << i << " (" << shownAt(frames[i])
        << ") shows no pixel of the sphere's material (0.06, 0.29, 0.65) under light 0, "
           "shown::kSphereMaterial and shown::kLightDiffuse in scene/shown_scene.h, though the "
           "sphere lies wholly in the camera's view (shown::kCamera) up to tick "
        << lastInView << " and the frame shows no tick after " << latestTick;
  }
  EXPECT_GT(checked, 0) << "no frame was recorded early enough to show the sphere";
}

}  // namespace
