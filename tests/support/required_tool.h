// SPDX-License-Identifier: MIT
// A test that needs an outside tool (Xvfb, tmux...) fails under CI (the environment variable CI
// set) when the tool is missing or unusable, so that a missing package cannot turn CI green; it is
// skipped elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kryvon::testing {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

// Whether the program `name` is on the PATH.
inline bool ToolInstalled(const std::string& name) {
  return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace kryvon::testing

#define KRYVON_REQUIRE_TOOL(available, why)                           \
  if (available) {                                                    \
  } else if (::kryvon::testing::UnderCi())                            \
    GTEST_FAIL() << why << " (under CI a missing tool is a failure)"; \
  else                                                                \
    GTEST_SKIP() << why
