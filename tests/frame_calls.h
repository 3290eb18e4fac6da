// Two runs' GL calls compared exactly, frame by frame, each frame with the other run's frame of
// the same tick; and how a run of the program is traced for it.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apitrace_calls.h"

// What a program started with it records: its GL calls, into trace, through apitrace's GLX
// wrapper. Under Wine these are the host's GL calls that Wine's opengl32 forwards the Windows
// program's calls to; the Wine server, which scripts/test-windows starts outside the wrapper,
// records none.
inline std::vector<std::string> recordCalls(const std::string& trace) {
  return {"LD_PRELOAD=" REVIZA1_GLXTRACE, "TRACE_FILE=" + trace};
}

// The pose of the first solid that a frame draws, the sphere, the one body that moves: it
// tells which tick the frame shows. Empty if the frame draws none.
inline std::string spherePose(const std::vector<std::string>& frame) {
  const auto push = std::find(frame.begin(), frame.end(), "glPushMatrix()");
  const auto pose = std::find_if(push, frame.end(), [](const std::string& call) {
    return startsWith(call, "glMultMatrixf(");
  });
  return pose == frame.end() ? std::string() : *pose;
}

// Where the calls of one run's part first differ from those of the other run's part, with the
// call on both sides; empty if they are the same.
inline std::string firstDifference(const std::string& part, const std::vector<std::string>& calls,
                                   const std::string& otherPart,
                                   const std::vector<std::string>& otherCalls) {
  const auto [here, there] =
      std::mismatch(calls.begin(), calls.end(), otherCalls.begin(), otherCalls.end());
  if (here == calls.end() && there == otherCalls.end()) return {};
  const std::string call = std::to_string(here - calls.begin());
  if (here == calls.end() || there == otherCalls.end()) {
    return part + ", call " + call + ": " + (here == calls.end() ? "(its end)" : *here) + "\n" +
           otherPart + ", call " + call + ": " + (there == otherCalls.end() ? "(its end)" : *there);
  }
  const size_t at = firstDifferingCharacter(*here, *there);
  return part + ", call " + call + ": " + callExcerpt(*here, at) + "\n" + otherPart + ", call " +
         call + ": " + callExcerpt(*there, at);
}

// A run's frames checked against the frames of the same ticks in a reference run: how many were
// compared, and the first difference, empty if there is none.
struct Comparison {
  int frames = 0;
  std::string difference;
};

// The run, named in messages as name says ("Windows"), against the reference run (named
// "Linux"): the start-up, then every frame of the run, which may have skipped a tick, drawn one
// twice or run on past the reference's last tick, except that its first frame must show the
// reference's first.
inline Comparison compareFrames(const ProgramCalls& run, const std::string& name,
                                const ProgramCalls& reference, const std::string& referenceName) {
  Comparison result;
  result.difference = firstDifference(name + " start-up", run.startUp, referenceName + " start-up",
                                      reference.startUp);
  if (!result.difference.empty()) return result;

  // A repaint draws its tick's state again: each pose maps to its first reference frame.
  std::map<std::string, size_t> referenceFrameOf;
  for (size_t j = reference.frames.size(); j-- > 0;) {
    referenceFrameOf[spherePose(reference.frames[j])] = j;
  }
  // The first reference frame of the tick after the last one compared.
  size_t next = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const std::string pose = spherePose(run.frames[i]);
    const auto found = referenceFrameOf.find(pose);
    if (found == referenceFrameOf.end() || (i == 0 && found->second != 0)) {
      // The run may have gone on past the last tick that the reference drew.
      if (i > 0 && next == reference.frames.size()) break;
      result.difference = name;
      result.difference += " frame " + std::to_string(i) + ", the sphere: " + pose + "\n";
      result.difference += referenceName;
      result.difference +=
          " frame " + std::to_string(next) + ", of the tick due next, the sphere: ";
      result.difference +=
          next < reference.frames.size() ? spherePose(reference.frames[next]) : "(no frame)";
      return result;
    }
    result.difference = firstDifference(name + " frame " + std::to_string(i), run.frames[i],
                                        referenceName + " frame " + std::to_string(found->second),
                                        reference.frames[found->second]);
    if (!result.difference.empty()) return result;
    ++result.frames;
    next = found->second;
    while (next < reference.frames.size() && spherePose(reference.frames[next]) == pose) ++next;
  }
  return result;
}
