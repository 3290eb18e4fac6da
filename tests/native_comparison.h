// Every platform's build against the native one: a run's GL calls frame by frame, each frame
// with the other run's frame of the same tick, and height-trace's output, both held to the
// platform's rounding (none where the build computes the native floats exactly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apitrace_calls.h"

// How far the floats a platform's build computes from the world may lie from the native
// build's. A build that computes them exactly alike has none of these; its calls and its
// height-trace must then equal the native ones character for character.
struct Rounding {
  // The sphere's position after the ticks given.
  double (*position)(int ticks) = nullptr;
  // The debug lines' points on the boxes, which never move.
  double (*stillPoints)() = nullptr;
  // The sphere's pose and the debug lines' points that move with it, after the ticks given.
  double (*moving)(int ticks) = nullptr;

  bool exact() const { return position == nullptr; }
};

// What a program started with it records: its GL calls, into trace, through apitrace's GLX
// wrapper (the path given). Under Wine these are the host's GL calls that Wine's opengl32
// forwards the Windows program's calls to; the Wine server, which scripts/test-windows starts
// outside the wrapper, records none.
std::vector<std::string> recordCalls(const std::string& wrapper, const std::string& trace);

// Where the calls of one run's part first differ from those of the other run's part, with the
// call on both sides; empty if they are the same.
std::string firstDifference(const std::string& part, const std::vector<std::string>& calls,
                            const std::string& otherPart,
                            const std::vector<std::string>& otherCalls);

// A run's frames checked against a reference run's: how many frames were compared, the last
// tick among them, the largest differences within the rounding, and the first difference, empty
// if there is none.
struct Comparison {
  int frames = 0;
  int lastTick = 0;
  double largestPose = 0, poseBound = 0;
  double largestMoving = 0, movingBound = 0;
  double largestStill = 0, stillBound = 0;
  std::int64_t largestStillUlps = 0;
  std::string difference;

  // The comparison in a line: how many frames, how exactly, and how far they lay apart.
  std::string summary(const std::string& name, const std::string& referenceName) const;
};

// The run, named in messages as name says ("Windows"), against the reference run, whose floats
// are the native build's ("Linux"): first the start-up, equal call for call; then each frame,
// paired with the tick it shows, the tick whose sphere pose (the first solid's glMultMatrixf,
// the one body that moves) a fresh scene stepped here has, exactly or nearest within the
// rounding. Either run, real time, may skip a tick or draw one twice; the page draws every tick
// once. Each run's first frame shows tick 1, the ticks never go back, and every frame of the run
// makes the calls of the reference's frame of its tick: equal, but for the rounding's floats.
// The run may go on past the reference's last tick.
Comparison compareFrames(const ProgramCalls& run, const std::string& name,
                         const ProgramCalls& reference, const std::string& referenceName,
                         const Rounding& rounding);

// height-trace's output (tick, time, x, y, event) against the native build's: the same ticks
// and events, and exactly the same lines, or, with a rounding, positions within it plus the
// printed values' last digit. Empty if they agree; else the first disagreement.
struct TraceComparison {
  int lines = 0;
  double largestX = 0, largestY = 0, bound = 0;
  std::string difference;
};
TraceComparison compareHeightTraces(const std::string& trace, const std::string& nativeTrace,
                                    const Rounding& rounding);

// The tick on which the overlay first shows the separation that follows the trigger's
// collision, in a fresh scene stepped here: how far every comparison's runs go.
int separationAfterTheTriggerTick();
