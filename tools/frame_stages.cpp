// frame-stages: draws the frame docs/how-it-works.md shows with the program's own draw() in the
// program's window on the display DISPLAY names, and keeps the picture after each stage of it
// as "STAGES/N stage.ppm"; prints the icon's crop, a square around the trigger box, as
// ImageMagick geometry. Then draws the frames of docs/first-seconds.gif the same way, one every
// 0.2 s of simulated time over the first eight seconds, as "FRAMES/NNN.ppm".
// Usage: frame-stages STAGES FRAMES
//
// The stages are seen, not redrawn: the link wraps (ld --wrap) the calls the program's code makes
// where one stage ends and the next begins, and each wrapper reads the pixels before handing
// the call on. Mid-frame that is the back buffer; after the swap, the window as X shows it.
#include <GL/freeglut.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "guide_facts.h"
#include "physics.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"
#include "tick_frame.h"
#include "window_projection.h"
#include "x_window.h"

namespace {

std::string stagesDir;
// Pictures are kept only while the frame of the guide is drawn.
bool keeping = false;
int linesBegun = 0;
int swaps = 0;

void writePicture(const std::string& stage, const Image& image) {
  static int number = 0;
  writePpm(stagesDir + "/" + std::to_string(++number) + " " + stage + ".ppm", image);
}

// The frame so far, from the back buffer it is drawn into (rows from the top, as Image has).
void keepBackBuffer(const std::string& stage) {
  if (!keeping) return;
  std::vector<unsigned char> rgba(static_cast<size_t>(winW) * winH * 4);
  glReadPixels(0, 0, winW, winH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Image image{winW, winH, std::vector<std::uint32_t>(static_cast<size_t>(winW) * winH)};
  for (int row = 0; row < winH; ++row) {
    for (int column = 0; column < winW; ++column) {
      const unsigned char* p = &rgba[(static_cast<size_t>(winH - 1 - row) * winW + column) * 4];
      image.pixels[static_cast<size_t>(row) * winW + column] =
          static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
  }
  writePicture(stage, image);
}

// Runs freeglut's event handling until the window has been exposed and drawn once, so that
// X holds its pixels.
void showWindow() {
  while (swaps == 0) glutMainLoopEvent();
}

// A square of whole pixels around the trigger box as the frame's camera projects it, a quarter
// wider than the box so that its outline stays clear of the icon's edges.
std::string triggerCrop() {
  View view{};
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview.data());
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection.data());
  glGetIntegerv(GL_VIEWPORT, view.viewport.data());
  const WindowBounds box = projectedBounds(view, *trigger);
  // Rows count from the top in the picture.
  const double top = winH - box.top;
  const double bottom = winH - box.bottom;
  const int side = static_cast<int>(std::ceil(1.25 * std::max(box.right - box.left, bottom - top)));
  const int x = static_cast<int>(std::lround((box.left + box.right - side) / 2));
  const int y = static_cast<int>(std::lround((top + bottom - side) / 2));
  return std::to_string(side) + "x" + std::to_string(side) + "+" + std::to_string(x) + "+" +
         std::to_string(y);
}

// A fresh scene's frames of eight seconds at the recording's rate, a frame every 0.2 s of
// simulated time from the first one on: the frame after main's own first tick, as the program
// draws it first. The ticks between them (12 or 13) are stepped as the program's timer steps
// them, so the pictures depend on the scene alone, never on how fast the machine ran it.
void drawFirstSeconds(const std::string& dir) {
  constexpr int kFrames = 40;
  constexpr double kFrameSeconds = 0.2;
  resetScene();
  SceneRun run;
  for (int frame = 0; frame < kFrames; ++frame) {
    const int tick = 1 + static_cast<int>(std::lround(frame * kFrameSeconds / tickSeconds));
    while (run.ticks() < tick) run.tick();
    draw();
    std::array<char, 8> name{};
    std::snprintf(name.data(), name.size(), "%03d", frame);
    writePpm(dir + "/" + name.data() + ".ppm", shownFrame());
  }
}

}  // namespace

// The wrapped calls, named as ld --wrap names them: __real_ is the library's function.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {
void __real_glClear(GLbitfield mask);
void __real_glutBitmapString(void* font, const unsigned char* string);
void __real_glutSolidSphere(double radius, GLint slices, GLint stacks);
void __real_glBegin(GLenum mode);
void __real_glutSwapBuffers();

void __wrap_glClear(GLbitfield mask) {
  __real_glClear(mask);
  keepBackBuffer("clear");
}

void __wrap_glutBitmapString(void* font, const unsigned char* string) {
  __real_glutBitmapString(font, string);
  keepBackBuffer("overlay");
}

// The first solid: the camera is set, nothing of the scene drawn yet.
void __wrap_glutSolidSphere(double radius, GLint slices, GLint stacks) {
  keepBackBuffer("camera");
  __real_glutSolidSphere(radius, slices, stacks);
}

// Only the debug drawer begins primitives in the program's own code: its first line ends the
// solids.
void __wrap_glBegin(GLenum mode) {
  if (linesBegun++ == 0) keepBackBuffer("lit solids");
  __real_glBegin(mode);
}

void __wrap_glutSwapBuffers() {
  keepBackBuffer("debug lines");
  __real_glutSwapBuffers();
  ++swaps;
  if (keeping) writePicture("swap", shownFrame());
}
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STAGES FRAMES\n", argv[0]);
    return 2;
  }
  stagesDir = argv[1];
  const int tick = shownTick(recordRun());

  // Ticks counted as recordRun counts them, main's own first one included.
  int glutArgc = 1;
  initWindow(&glutArgc, argv);
  startAtTick(tick);
  showWindow();

  keeping = true;
  linesBegun = 0;
  draw();
  keeping = false;
  std::printf("%s\n", triggerCrop().c_str());

  drawFirstSeconds(argv[2]);
  endScene();
  glutExit();
  return 0;
}
