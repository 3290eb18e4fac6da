// GL calls recorded by apitrace, read back as text with apitrace dump.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline bool haveApitrace() { return std::system("command -v apitrace >/dev/null 2>&1") == 0; }

// Every call of the trace as "name(arguments)", without apitrace's call numbers and with its
// " // fake" mark on the calls it made up itself. Each blob argument (the data behind a
// pointer: vertex arrays, indices, bitmaps), which dump --blobs writes to a file of its own,
// shows as its size and a hash of its bytes. Empty if the dump fails.
inline std::vector<std::string> dumpedCalls(const std::string& trace) {
  std::string scratch = ::testing::TempDir() + "apitrace-dump.XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) return {};
  const std::string command = "cd '" + scratch + "' && timeout 60 apitrace dump --blobs " +
                              "--color=never '" + trace + "' > calls.txt";
  std::vector<std::string> calls;
  const bool dumped = std::system(command.c_str()) == 0;
  std::ifstream in(scratch + "/calls.txt");
  for (std::string line; dumped && std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(0, 2, "//") == 0) continue;
    std::string call = line.substr(space + 1);
    const std::string open = "blob(\"";
    for (size_t at = call.find(open); at != std::string::npos; at = call.find(open, at + 1)) {
      const size_t end = call.find("\")", at);
      std::ifstream blobFile(scratch + "/" + call.substr(at + open.size(), end - at - open.size()),
                             std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(blobFile), {}};
      std::ostringstream shown;
      shown << "blob(" << bytes.size() << " bytes, hash " << std::hex
            << std::hash<std::string>{}(bytes) << ")";
      call.replace(at, end + 2 - at, shown.str());
    }
    calls.push_back(call);
  }
  std::filesystem::remove_all(scratch);
  return calls;
}
