// Whole-file reads, for the children's logs and /proc.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole content of a file; empty if it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
