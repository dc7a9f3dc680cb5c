// SPDX-License-Identifier: MIT
// A tmux server of a test's own, with its own socket; it goes with the test, and what ran in its
// panes ends first.
#pragma once

#include <string>

namespace kryvon::testing {

class TmuxServer {
 public:
  // `name` names the socket, with the test's process id after it.
  explicit TmuxServer(const std::string& name);
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  ~TmuxServer();

  // Runs tmux on this server with `arguments` (shell words); its standard output.
  std::string Run(const std::string& arguments) const;

 private:
  std::string command_;
};

}  // namespace kryvon::testing
