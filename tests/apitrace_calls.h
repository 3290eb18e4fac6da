// GL calls recorded by apitrace, read back with every recorded value exact (apitrace_calls.py).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

inline bool haveApitrace() { return std::system("command -v apitrace >/dev/null 2>&1") == 0; }

// Every call of the trace as apitrace_calls.py prints it: "name(argument = value, ...)", with
// floats as decimals that read back as the recorded bits, the bytes behind pointers in
// hexadecimal, addresses masked and apitrace's " // fake" mark on the calls it made up itself.
// Empty if the trace cannot be read.
inline std::vector<std::string> recordedCalls(const std::string& trace) {
  const std::string command = "timeout 120 python3 '" REVIZA1_APITRACE_CALLS "' '" + trace + "'";
  const std::optional<std::string> output = commandOutput(command);
  if (!output) return {};
  const std::string& text = *output;
  std::vector<std::string> calls;
  for (size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    calls.push_back(text.substr(at, end - at));
  }
  return calls;
}

// Where two calls' texts first differ: a character index, their common length if one is the
// other's beginning.
inline size_t firstDifferingCharacter(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// A call for a message: whole if short, else, as for a blob's thousands of hexadecimal digits,
// its name and the part around character at.
inline std::string callExcerpt(const std::string& call, size_t at) {
  constexpr size_t kShort = 240, kAround = 60;
  if (call.size() <= kShort) return call;
  const size_t from = at > kAround ? at - kAround : 0;
  return call.substr(0, call.find('(') + 1) + "... characters " + std::to_string(from) + " to " +
         std::to_string(std::min(call.size(), at + kAround)) + " of " +
         std::to_string(call.size()) + ": " + call.substr(from, 2 * kAround) + " ...";
}

inline bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The calls a traced run of the program made through GL and GLU, freeglut's drawing included.
struct ProgramCalls {
  // Up to the first frame: the GL state set once and the first reshape.
  std::vector<std::string> startUp;
  // Each frame's, from its glClear up to its buffer swap.
  std::vector<std::vector<std::string>> frames;
};

// The calls before the first frame's glClear, put in frames by their buffer swaps, moved from
// that frame to the start-up.
inline ProgramCalls withStartUpSplitOff(ProgramCalls program) {
  if (!program.frames.empty()) {
    std::vector<std::string>& first = program.frames.front();
    const auto clear = std::find_if(first.begin(), first.end(), [](const std::string& call) {
      return startsWith(call, "glClear(");
    });
    program.startUp.assign(first.begin(), clear);
    first.erase(first.begin(), clear);
  }
  return program;
}

// The window system's calls are left out: every glX call (on Linux freeglut's context set-up,
// its making the context current before each callback, and the buffer swap; under Wine those
// of Wine's WGL-to-GLX layer, which makes no other GL call), and the calls that apitrace marks
// as fake right after one, the viewport and scissor box that a context takes from its drawable
// when first made current. Every other call is the program's, among them the vertex and
// normal pointers that apitrace records, also as fake, at each draw from client memory.
inline ProgramCalls programCalls(const std::vector<std::string>& calls) {
  ProgramCalls program;
  std::vector<std::string> frame;
  bool afterWindowSystem = false;
  const std::string fake = " // fake";
  for (const std::string& call : calls) {
    if (startsWith(call, "glX")) {
      afterWindowSystem = true;
      if (startsWith(call, "glXSwapBuffers(")) {
        program.frames.push_back(frame);
        frame.clear();
      }
      continue;
    }
    const bool faked = call.size() > fake.size() &&
                       call.compare(call.size() - fake.size(), fake.size(), fake) == 0;
    if (faked && afterWindowSystem) continue;
    afterWindowSystem = false;
    frame.push_back(call);
  }
  return withStartUpSplitOff(std::move(program));
}

// The program's calls recorded in trace, which is removed once read.
inline ProgramCalls takeProgramCalls(const std::string& trace) {
  ProgramCalls program = programCalls(recordedCalls(trace));
  std::remove(trace.c_str());
  return program;
}
