// SPDX-License-Identifier: MIT
// The command line: no argument runs the calculator; --help and --version print and end.
#pragma once

#include <span>
#include <string>

namespace kryvon {

// The exit status of a refused argument or setting.
constexpr int kUsageStatus = 2;

struct CommandLine {
  bool run = true;     // false: print and end with `exit_status`
  std::string output;  // for standard output: the help or the version text
  std::string error;   // for standard error: one line naming a refused argument
  int exit_status = 0;
};

// `arguments` without the program's name. The first argument that is not an option is refused;
// otherwise the first option acts.
CommandLine ReadCommandLine(std::span<const char* const> arguments);

}  // namespace kryvon
