// The comparison of every platform's build with the native one: frames paired by their ticks,
// calls and height-traces held to a platform's rounding.
#include "native_comparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>

#include "run_record.h"
#include "scene_run.h"
#include "shown_scene.h"

namespace {

// The floats among a call's arguments, in order: a glVertex3f's x, y and z, a glMultMatrixf's
// sixteen entries. recordedCalls writes them so that each reads back as the float passed.
std::vector<float> floatsOf(const std::string& call) {
  std::string text = call.substr(std::min(call.find('('), call.size()));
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

// Where a frame's sphere pose is: the first glMultMatrixf after the first glPushMatrix; the
// frame's end if it draws none.
std::vector<std::string>::const_iterator poseIn(const std::vector<std::string>& frame) {
  const auto push = std::find(frame.begin(), frame.end(), "glPushMatrix()");
  return std::find_if(push, frame.end(),
                      [](const std::string& call) { return startsWith(call, "glMultMatrixf("); });
}

// The sphere's drawn pose after each tick of a fresh scene, as a frame hands it to
// glMultMatrixf: entry t is tick t's, 0 the start.
std::vector<std::array<float, 16>> drawnPoses() {
  std::vector<std::array<float, 16>> poses;
  resetScene();
  runTicks(kTenSecondTicks, [&](int) {
    std::array<float, 16> matrix{};
    drawnSpherePose().getOpenGLMatrix(matrix.data());
    poses.push_back(matrix);
  });
  endScene();
  return poses;
}

const std::vector<std::array<float, 16>>& poses() {
  static const std::vector<std::array<float, 16>> computed = drawnPoses();
  return computed;
}

double largestDifference(const std::vector<float>& values, const std::array<float, 16>& pose) {
  if (values.size() != pose.size()) return INFINITY;
  double largest = 0;
  for (size_t k = 0; k < pose.size(); ++k) {
    largest = std::max(largest, std::abs(static_cast<double>(values[k]) - pose[k]));
  }
  return largest;
}

// The tick a frame shows: from the one given on, the first whose pose is the frame's, or with
// a rounding the nearest within its bound; 0 if there is none. offBy is how far the nearest lay.
int tickOf(const std::vector<std::string>& frame, int from, const Rounding& rounding,
           double& offBy) {
  const auto pose = poseIn(frame);
  offBy = INFINITY;
  if (pose == frame.end()) return 0;
  const std::vector<float> values = floatsOf(*pose);
  int nearest = 0;
  for (int tick = std::max(from, 1); tick < static_cast<int>(poses().size()); ++tick) {
    const double difference = largestDifference(values, poses()[static_cast<size_t>(tick)]);
    if (difference < offBy) {
      offBy = difference;
      nearest = tick;
    }
    if (difference == 0) break;
  }
  const double bound = rounding.exact() ? 0 : rounding.moving(nearest);
  return offBy <= bound ? nearest : 0;
}

// The debug-line vertices that stay where they are in every frame of a run: those of the floor,
// the platforms and the trigger. Counted from a frame's first glVertex3f, since the overlay's
// glyphs, drawn before, vary in number.
std::vector<bool> stillVertices(const std::vector<std::vector<std::string>>& frames) {
  std::vector<std::string> first;
  for (const std::string& call : frames.empty() ? std::vector<std::string>() : frames[0]) {
    if (startsWith(call, "glVertex3f(")) first.push_back(call);
  }
  std::vector<bool> still(first.size(), true);
  for (const std::vector<std::string>& frame : frames) {
    size_t vertex = 0;
    for (const std::string& call : frame) {
      if (!startsWith(call, "glVertex3f(")) continue;
      if (vertex < still.size() && call != first[vertex]) still[vertex] = false;
      ++vertex;
    }
  }
  return still;
}

// The frame's calls against the reference frame's within the rounding of its tick; empty if
// they agree, else where they first do not.
std::string frameDifference(const std::string& part, const std::vector<std::string>& a,
                            const std::string& referencePart, const std::vector<std::string>& x,
                            int tick, const Rounding& rounding, const std::vector<bool>& still,
                            Comparison& result) {
  if (rounding.exact()) return firstDifference(part, a, referencePart, x);
  const auto at = [&](size_t j, const std::string& extra) {
    return firstDifference(part, {a.begin() + static_cast<std::ptrdiff_t>(j), a.end()},
                           referencePart, {x.begin() + static_cast<std::ptrdiff_t>(j), x.end()})
               .insert(0, "from call " + std::to_string(j) + " on: ") +
           extra;
  };
  for (size_t j = 0; j < std::max(a.size(), x.size()); ++j) {
    if (j >= a.size() || j >= x.size() || nameOf(a[j]) != nameOf(x[j])) {
      return at(j, "\n(the calls differ in name)");
    }
  }
  const size_t pose = static_cast<size_t>(poseIn(x) - x.begin());
  const double moving = rounding.moving(tick);
  size_t vertex = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    const bool isVertex = startsWith(x[j], "glVertex3f(");
    const bool isStill = isVertex && vertex < still.size() && still[vertex];
    vertex += isVertex ? 1 : 0;
    if (a[j] == x[j]) continue;
    const bool isPose = j == pose;
    if (!isPose && !isVertex) return at(j, "");
    const std::vector<float> av = floatsOf(a[j]), xv = floatsOf(x[j]);
    const double bound = isStill ? result.stillBound : moving;
    for (size_t k = 0; k < std::max(av.size(), xv.size()); ++k) {
      const double difference =
          k < av.size() && k < xv.size() ? std::abs(static_cast<double>(av[k]) - xv[k]) : INFINITY;
      if (!(difference <= bound)) {
        return at(j, "\nargument " + std::to_string(k) + " differs by " +
                         std::to_string(difference) + ", bound " + std::to_string(bound));
      }
      if (isStill) {
        result.largestStill = std::max(result.largestStill, difference);
        result.largestStillUlps = std::max(result.largestStillUlps, ulpsBetween(av[k], xv[k]));
      } else if (isPose && difference > result.largestPose) {
        result.largestPose = difference;
        result.poseBound = moving;
      } else if (isVertex && difference > result.largestMoving) {
        result.largestMoving = difference;
        result.movingBound = moving;
      }
    }
  }
  return {};
}

// One line of height-trace's CSV: tick, time, x, y, event.
struct TraceRow {
  std::string line;
  int tick = 0;
  double x = 0;
  double y = 0;
  std::string event;
};

std::vector<TraceRow> traceRows(const std::string& text) {
  std::vector<TraceRow> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TraceRow row;
    row.line = line;
    std::string field;
    std::getline(fields, field, ',');
    row.tick = std::atoi(field.c_str());
    std::getline(fields, field, ',');  // time, tick * the tick's 0.016 s
    std::getline(fields, field, ',');
    row.x = std::atof(field.c_str());
    std::getline(fields, field, ',');
    row.y = std::atof(field.c_str());
    std::getline(fields, row.event);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::string firstDifference(const std::string& part, const std::vector<std::string>& calls,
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

std::vector<std::string> recordCalls(const std::string& wrapper, const std::string& trace) {
  return {"LD_PRELOAD=" + wrapper, "TRACE_FILE=" + trace};
}

std::string Comparison::summary(const std::string& name, const std::string& referenceName) const {
  std::ostringstream text;
  text << "GL calls: " << frames << " frames of the " << name << " program, up to tick " << lastTick
       << ", compared with the " << referenceName << " program's of the same ticks, ";
  if (poseBound == 0 && movingBound == 0 && stillBound == 0) {
    text << "floats bit for bit and blobs byte for byte: "
         << (difference.empty() ? "largest difference 0" : "they differ (above)");
  } else {
    text << "largest difference: the sphere's pose " << largestPose << " (bound there " << poseBound
         << "), moving debug-line points " << largestMoving << " (bound there " << movingBound
         << "), still ones " << largestStill << ", " << largestStillUlps << " ulp (bound "
         << stillBound << ")"
         << (difference.empty() ? "; every other call equal" : "; they differ beyond that (above)");
  }
  return text.str();
}

Comparison compareFrames(const ProgramCalls& run, const std::string& name,
                         const ProgramCalls& reference, const std::string& referenceName,
                         const Rounding& rounding) {
  Comparison result;
  result.difference = firstDifference(name + " start-up", run.startUp, referenceName + " start-up",
                                      reference.startUp);
  if (!result.difference.empty()) return result;
  if (!rounding.exact()) result.stillBound = rounding.stillPoints();

  // Each tick's first frame in the reference, whose floats are the native ones.
  std::vector<int> referenceFrameOf(poses().size(), -1);
  int referenceLast = 0;
  for (size_t j = 0; j < reference.frames.size(); ++j) {
    double offBy = 0;
    const int tick = tickOf(reference.frames[j], referenceLast, Rounding{}, offBy);
    if (tick == 0 || (j == 0 && tick != 1)) {
      result.difference = referenceName + " frame " + std::to_string(j) +
                          " shows no tick of the scene from tick " +
                          std::to_string(std::max(referenceLast, 1)) + " on, nor tick 1 first";
      return result;
    }
    if (referenceFrameOf[static_cast<size_t>(tick)] < 0) {
      referenceFrameOf[static_cast<size_t>(tick)] = static_cast<int>(j);
    }
    referenceLast = tick;
  }
  const std::vector<bool> still = stillVertices(reference.frames);

  int last = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    double offBy = 0;
    const int tick = tickOf(run.frames[i], last, rounding, offBy);
    const std::string part = name + " frame " + std::to_string(i);
    if (tick == 0 || (i == 0 && tick != 1)) {
      result.difference = part + "'s sphere pose " +
                          (poseIn(run.frames[i]) == run.frames[i].end() ? std::string("(none)")
                                                                        : *poseIn(run.frames[i])) +
                          " is no tick's from tick " + std::to_string(std::max(last, 1)) +
                          " on (nearest off by " + std::to_string(offBy) + ")" +
                          (i == 0 ? ", or not tick 1's, which the first frame shows" : "");
      return result;
    }
    last = tick;
    // The run may have gone on past the reference's last tick, or drawn a tick the reference,
    // in real time, skipped.
    if (tick > referenceLast) break;
    const int j = referenceFrameOf[static_cast<size_t>(tick)];
    if (j < 0) continue;
    result.difference =
        frameDifference(part + " (tick " + std::to_string(tick) + ")", run.frames[i],
                        referenceName + " frame " + std::to_string(j),
                        reference.frames[static_cast<size_t>(j)], tick, rounding, still, result);
    if (!result.difference.empty()) return result;
    ++result.frames;
    result.lastTick = tick;
  }
  return result;
}

TraceComparison compareHeightTraces(const std::string& trace, const std::string& nativeTrace,
                                    const Rounding& rounding) {
  TraceComparison result;
  const std::vector<TraceRow> rows = traceRows(trace), native = traceRows(nativeTrace);
  result.lines = static_cast<int>(native.size());
  if (native.empty()) {
    result.difference = "the native height-trace printed nothing";
    return result;
  }
  if (rows.size() != native.size()) {
    result.difference =
        std::to_string(rows.size()) + " lines, the native build's " + std::to_string(native.size());
    return result;
  }
  // The printed values' last digit, 1e-5 m, on top of the rounding of the last tick, which
  // bounds every earlier one's.
  if (!rounding.exact()) result.bound = rounding.position(native.back().tick) + 1e-5;
  for (size_t i = 0; i < native.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 2) + ":\n" + rows[i].line +
                              "\nthe native build's:\n" + native[i].line;
    if (rounding.exact()) {
      if (rows[i].line != native[i].line) {
        result.difference = where;
        return result;
      }
      continue;
    }
    const double bound = result.bound;
    const double dx = std::abs(rows[i].x - native[i].x), dy = std::abs(rows[i].y - native[i].y);
    if (rows[i].tick != native[i].tick || rows[i].event != native[i].event || !(dx <= bound) ||
        !(dy <= bound)) {
      result.difference =
          where + "\n(events must be equal, positions within " + std::to_string(bound) + " m)";
      return result;
    }
    result.largestX = std::max(result.largestX, dx);
    result.largestY = std::max(result.largestY, dy);
  }
  return result;
}

int separationAfterTheTriggerTick() {
  const RunRecord run = recordRun();
  bool triggered = false;
  for (const int tick : overlayChanges(run)) {
    const std::string& text = run.ticks[static_cast<size_t>(tick)].text;
    if (text == shown::kTriggerCollisionText.text) triggered = true;
    if (triggered && text == shown::kSeparationText.text) return tick;
  }
  return 0;
}
