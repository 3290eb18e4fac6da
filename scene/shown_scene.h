// The designed scene and what a person must see of it, written out: the tests hold the program
// to these values and never to its own constants, so a drifted constant cannot confirm itself.
#pragma once

#include <cstdint>
#include <string>

namespace shown {

// The window: title, top-left corner on the screen and drawing area.
inline constexpr char kTitle[] = "ReviZA1, FreeGLUT, C++";
inline constexpr int kWindowX = 100;
inline constexpr int kWindowY = 100;
inline constexpr int kWidth = 350;
inline constexpr int kHeight = 350;

// The clear colour (RGBA), and as the X server's 24-bit pixel: 0.2 of 255 is 51 exactly.
inline constexpr float kClearColour[4] = {0.2f, 0.2f, 0.2f, 1};
inline constexpr std::uint32_t kClearPixel = 0x333333;

// Light 0: white diffuse with alpha 0, a point light (w = 1) at (2, 5, 4) in eye space.
inline constexpr float kLightDiffuse[4] = {1, 1, 1, 0};
inline constexpr float kLightPosition[4] = {2, 5, 4, 1};

// Front diffuse materials (RGBA).
inline constexpr float kFloorMaterial[4] = {0.55f, 0.64f, 0.36f, 1};
inline constexpr float kSphereMaterial[4] = {0.06f, 0.29f, 0.65f, 1};
inline constexpr float kPlatformMaterial[4] = {0.74f, 0.53f, 0.19f, 1};
inline constexpr float kLineMaterial[4] = {0, 1, 0, 1};
inline constexpr float kTextMaterial[4] = {1, 1, 1, 1};

// The camera: gluLookAt's eye, centre and up, gluPerspective's vertical field of view in
// degrees and its clipping distances; the near one is the float 0.1 widened to double.
struct Camera {
  double eye[3];
  double centre[3];
  double up[3];
  double fovY;
  double zNear;
  double zFar;
};
inline constexpr Camera kCamera{{-3, 6, 7}, {0, 3, 0}, {0, 1, 0}, 50, static_cast<double>(0.1f),
                                100};

// The sphere: radius and tessellation.
inline constexpr float kSphereRadius = 0.5f;
inline constexpr int kSphereSlices = 32;
inline constexpr int kSphereStacks = 16;

// The boxes: full extents (for the solids the glScalef of a unit cube), centre and rotation
// quaternion (x, y, z, w), the latter passed unnormalised. The trigger is drawn only as its
// outline and axes, in the debug lines.
struct Box {
  const char* name;
  float size[3];
  float centre[3];
  float rotation[4];
};
inline constexpr Box kFloor{"floor", {10, 0.2f, 10}, {0, 0, 0}, {1, 0, 0, 0}};
inline constexpr Box kFirstPlatform{
    "first platform", {3, 0.2f, 0.5f}, {3, 3, 0}, {0.985f, 0.174f, 0, 0}};
inline constexpr Box kSecondPlatform{
    "second platform", {3, 0.2f, 0.5f}, {-1, 4, 0}, {0.985f, -0.174f, 0, 0}};
inline constexpr Box kTrigger{"trigger", {2, 0.5f, 2}, {0, 1.5f, 0}, {0, 0, 0, 1}};

// The sphere's start: centre and rotation, a half-turn about x; and its mass in kg.
inline constexpr float kSphereStart[3] = {-2, 5, 0};
inline constexpr float kSphereRotation[4] = {1, 0, 0, 0};
inline constexpr float kSphereMass = 1;

// The material every body shares, the floor, the platforms and the sphere alike: Bullet
// combines two bodies' friction and restitution into their products.
inline constexpr float kFriction = 0.9f;
inline constexpr float kRestitution = 0.7f;

// The world's gravity in m/s^2, straight down.
inline constexpr float kGravity[3] = {0, -9.8f, 0};

// The debug lines' mode: Bullet's DBG_DrawWireframe (1) and DBG_DrawFrames (0x8000), every
// object's outline and axes.
inline constexpr int kDebugMode = 0x8001;

// The overlay: the grid position (5, 5) scaled by 2 on the 100 x 100 grid, one tenth of the
// drawing area in from its left edge and down from its top edge, in GL window coordinates at
// window depth 0.55; white glyphs of the fixed 9 x 15 font, 9 pixels apart.
inline constexpr float kTextRasterX = 35;
inline constexpr float kTextRasterY = 315;
inline constexpr float kTextDepth = 0.55f;
inline constexpr int kGlyphAdvance = 9;

// The overlay's two lines and the box of their white pixels in a 350 x 350 drawing area
// (columns and rows from its upper-left corner, inclusive). The raster position lies in row 34;
// in freeglut's 9 x 15 font capitals and ascenders reach nine rows above it and g and p three
// below it, C's and S's ink begins in their cells' second column and r's and n's ends in their
// eighth.
struct TextBox {
  const char* text;
  int left, top, right, bottom;
};
inline constexpr TextBox kTriggerCollisionText{"Collision with trigger", 36, 25, 231, 37};
inline constexpr TextBox kSeparationText{"Separation", 36, 25, 123, 37};

// The tick: its period and the simulated time it adds, in substeps of 1/60 s (as a float).
inline constexpr double kTickPeriodSeconds = 0.016;
inline constexpr float kTickSeconds = 0.016f;
inline constexpr float kSubstepSeconds = 1.0f / 60;

// For the failure messages of the checks that hold the program to the entries above. The guide
// invites changing the scene, and such a change fails those checks on purpose: the message says
// so, and where the value is written out, so that it does not read like a bug of the program.
namespace detail {
inline std::string writtenOut(const std::string& entries, const std::string& update) {
  return "written out in scene/shown_scene.h (" + entries +
         "); a deliberate change of the scene fails here: update " + update +
         " (docs/how-it-works.md, \"What to change where\")";
}
}  // namespace detail

// A value of the designed scene, checked as it is written out in these entries ("shown::kName",
// several separated by commas).
inline std::string pinned(const std::string& entries) {
  const bool several = entries.find(',') != std::string::npos;
  return "the designed scene's value, " +
         detail::writtenOut(entries, several ? "those entries too" : "that entry too");
}

// What the designed scene predicts, and why, from the values in these entries.
inline std::string predicted(const std::string& why, const std::string& entries) {
  return "what the designed scene predicts (" + why + "), from values " +
         detail::writtenOut(entries, "them too, and the test's reasoning where it no longer holds");
}

}  // namespace shown
