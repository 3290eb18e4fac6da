// GL calls recorded by apitrace, read back with every recorded value exact (apitrace_calls.py).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline bool haveApitrace() { return std::system("command -v apitrace >/dev/null 2>&1") == 0; }

// Every call of the trace as apitrace_calls.py prints it: "name(argument = value, ...)", with
// floats as decimals that read back as the recorded bits, the bytes behind pointers in
// hexadecimal, addresses masked and apitrace's " // fake" mark on the calls it made up itself.
// Empty if the trace cannot be read.
inline std::vector<std::string> recordedCalls(const std::string& trace) {
  const std::string command = "timeout 120 python3 '" REVIZA1_APITRACE_CALLS "' '" + trace + "'";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return {};
  std::string text;
  char buffer[1 << 16];
  for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    text.append(buffer, got);
  }
  if (pclose(out) != 0) return {};
  std::vector<std::string> calls;
  for (size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    calls.push_back(text.substr(at, end - at));
  }
  return calls;
}

// Where two calls' texts first differ: a character index, their common length if one is the
// other's beginning.
inline size_t firstDifferingCharacter(const std::string& a, const std::string& b) {
  return static_cast<size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
      a.begin());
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
