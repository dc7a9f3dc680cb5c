// SPDX-License-Identifier: MIT
// The output of a shell command, for the tools the tests and benchmarks drive.
#pragma once

#include <string>

namespace kryvon::testing {

// Runs `command` through the shell and waits for it: its standard output, and its wait status in
// `*status`. For the tools the tests drive (tmux, xdotool, xclip, stty).
std::string CommandOutput(const std::string& command, int* status = nullptr);

}  // namespace kryvon::testing
