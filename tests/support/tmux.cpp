// SPDX-License-Identifier: MIT
#include "tests/support/tmux.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/command_output.h"
#include "tests/support/leftovers.h"

namespace kryvon::testing {

TmuxServer::TmuxServer(const std::string& name)
    : command_("env -u TMUX tmux -u -L " + name + "-" + std::to_string(getpid()) +
               " -f /dev/null ") {
  AdoptOrphans();
}

TmuxServer::~TmuxServer() {
  std::string socket = Run("display -p '#{socket_path}' 2> /dev/null");
  while (!socket.empty() && socket.back() == '\n') socket.pop_back();
  // Each pane's processes are hung up and waited for before the server goes: the hang-up that
  // killing the server gives the terminal comes with a SIGCONT, which can cancel the stop that a
  // sanitizer's exit-time leak check waits for, and leave the process spinning for ever.
  std::istringstream pane_ids(Run("list-panes -a -F '#{pane_pid}' 2> /dev/null"));
  for (pid_t group = 0; pane_ids >> group;) {
    if (group <= 0 || kill(-group, SIGHUP) != 0) continue;
    for (int waited_ms = 0; waited_ms < 5000 && kill(-group, 0) == 0; waited_ms += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string server = Run("display -p '#{pid}' 2> /dev/null");
  Run("kill-server 2> /dev/null");
  if (!socket.empty()) unlink(socket.c_str());
  // What ran in the panes, and the server itself, end with it.
  if (!socket.empty())
    ExpectNoneLeft("TMUX=" + socket, static_cast<pid_t>(std::atoi(server.c_str())));
}

std::string TmuxServer::Run(const std::string& arguments) const {
  return CommandOutput(command_ + arguments);
}

}  // namespace kryvon::testing
