// SPDX-License-Identifier: MIT
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/leftovers.h"

namespace kryvon::testing {

XvfbServer::~XvfbServer() {
  Stop();
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  // A server that does not end within seconds of being asked is killed: a test never waits on
  // it for ever.
  kill(pid_, SIGTERM);
  int status = 0;
  for (int waited_ms = 0; waitpid(pid_, &status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms == 5000) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  // Whatever ran on this display ends with it.
  ExpectNoneLeft("DISPLAY=" + display_);
}

std::string XvfbServer::FindBinary() {
  if (access("/usr/bin/Xvfb", X_OK) == 0) return "/usr/bin/Xvfb";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string XvfbServer::Start(const std::string& screen) {
  const std::string binary = FindBinary();
  if (binary.empty()) return "Xvfb is not installed (Debian package xvfb)";
  AdoptOrphans();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // Everything the child needs is made before the fork: the child only opens, duplicates and
  // execs.
  const std::string fd = std::to_string(fds[1]);
  const char* const arguments[] = {binary.c_str(), "-displayfd", fd.c_str(), "-screen",  "0",
                                   screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
  // The server starts as on a user's machine: what the tests preload for their own leak checks
  // (a renderer kept loaded) is not the server's, and only slows its start.
  std::vector<char*> environment;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    if (std::string_view(*setting).rfind("LD_PRELOAD=", 0) != 0) environment.push_back(*setting);
  }
  environment.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) return "fork failed";
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execve(binary.c_str(), const_cast<char* const*>(arguments), environment.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&ready, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return "Xvfb did not start";
  number.resize(number.find('\n'));
  display_.assign(1, ':').append(number);
  return "";
}

bool XvfbServer::Xdotool(const std::string& arguments, std::string* output) const {
  const std::string command =
      "DISPLAY=" + display_ + " timeout 20 xdotool " + arguments + " 2> /dev/null";
  int status = -1;
  const std::string text = CommandOutput(command, &status);
  if (output != nullptr) *output = text;
  return status == 0;
}

bool XvfbServer::TypeIntoWindow(const std::string& title,
                                const std::vector<std::string>& keys) const {
  // The keys go through the keyboard (XTEST) to the focused window: chained after a window
  // command they would be sent to the window as synthetic events, which SDL ignores. Each is a
  // command of its own, for "type" and "key" take every word after them.
  if (!Xdotool("search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync %1"))
    return false;
  for (const std::string& key : keys) {
    if (!Xdotool(key)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return true;
}

int XvfbServer::CountWindows(const std::string& title) const {
  std::string ids;
  Xdotool("search --onlyvisible --name '^" + title + "$'", &ids);
  std::istringstream lines(ids);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.empty() ? 0 : 1;
  return count;
}

}  // namespace kryvon::testing
