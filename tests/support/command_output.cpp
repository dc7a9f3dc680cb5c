// SPDX-License-Identifier: MIT
#include "tests/support/command_output.h"

#include <cstdio>

namespace kryvon::testing {

std::string CommandOutput(const std::string& command, int* status) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    // The same -1 that pclose gives when it fails.
    if (status != nullptr) *status = -1;
    return "";
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  // Reading to end of file comes first: closing sooner could kill a command still writing with
  // SIGPIPE.
  const int ended = pclose(pipe);
  if (status != nullptr) *status = ended;
  return text;
}

}  // namespace kryvon::testing
