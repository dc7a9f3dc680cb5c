// SPDX-License-Identifier: MIT
// An Xvfb of a test's own, on a display number the server picks among the free ones; it goes
// with the test, even when the test crashes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kryvon::testing {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // Starts the installed Xvfb with `screen`: empty on success, else why not (not installed, or
  // did not start).
  std::string Start(const std::string& screen = "1600x1200x24");
  const std::string& display() const { return display_; }
  // Ends the server now, as a crash or a logout would take it away.
  void Stop();

  // Runs xdotool on this server with `arguments` (shell words); its standard output, and whether
  // it succeeded.
  bool Xdotool(const std::string& arguments, std::string* output = nullptr) const;
  // Focuses the window called `title` once it is shown, then types into it as a keyboard does,
  // one xdotool command after another: "type 100", "key Return", "key ctrl+c".
  bool TypeIntoWindow(const std::string& title, const std::vector<std::string>& keys) const;
  // How many windows called `title` are shown.
  int CountWindows(const std::string& title) const;

 private:
  // The Xvfb program, or empty when it is not installed.
  static std::string FindBinary();

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kryvon::testing
