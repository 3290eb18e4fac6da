// Settings that the scripts running a test program pass to it through the environment.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

// The value of the environment variable name, which the script setter sets for the test; throws
// saying so when it is unset or empty.
inline std::string requiredEnvironment(const char* name, const char* setter) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set; " + setter + " sets it");
  }
  return value;
}
