// SPDX-License-Identifier: MIT
// An Xvfb of a test's own, on a display number the server picks among the free ones; it goes
// with the test, even when the test crashes.
#pragma once

#include <sys/types.h>

#include <string>

namespace kryvon::testing {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // The Xvfb program, or empty when it is not installed.
  static std::string FindBinary();
  // Empty on success, else why not.
  std::string Start(const std::string& binary, const std::string& screen = "1600x1200x24");
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kryvon::testing
