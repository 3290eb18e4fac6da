// Waiting for a condition, and the monotonic clock that the frame probe writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

using std::chrono::milliseconds;

// Polls condition every few milliseconds until it holds or the timeout passes.
inline bool waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Now on the clock the frame probe writes (CLOCK_MONOTONIC, which steady_clock is on Linux).
inline std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Seconds from one reading of that clock to another.
inline double secondsBetween(std::int64_t from, std::int64_t to) {
  return static_cast<double>(to - from) / 1e9;
}
