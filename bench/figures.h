// SPDX-License-Identifier: MIT
// What the whole-program benchmarks make of their runs: milliseconds, medians, verdicts.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kryvon::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace kryvon::bench
