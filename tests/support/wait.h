// SPDX-License-Identifier: MIT
// Waiting for what a program, a terminal or a display does in its own time.
#pragma once

#include <chrono>
#include <thread>

namespace kryvon::testing {

// Asks `done` until it answers true, `pause_ms` apart, for `patience_ms` at most: true when it
// did. It is asked at least once, and once more at the end of the patience.
template <typename Done>
bool WaitUntil(int patience_ms, int pause_ms, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
}

}  // namespace kryvon::testing
