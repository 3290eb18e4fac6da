// Whole reads, of a file and of what a command prints, for the children's logs, /proc and the
// tools the tests run.
#pragma once

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// The whole content of a file; empty if it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a command, run by the shell, prints on standard output; none if it cannot be started or
// does not end with status 0.
inline std::optional<std::string> commandOutput(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    text.append(buffer, got);
  }
  if (pclose(out) != 0) return std::nullopt;
  return text;
}
