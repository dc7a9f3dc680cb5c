// SPDX-License-Identifier: MIT
// The terminal presentation's colours, cursor shape and bracketed paste as the terminal's terminfo
// description and COLORTERM say, read from the bytes the program writes to its pseudo-terminal.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace {

using kryvon::testing::Input;
using kryvon::testing::Launch;
using kryvon::testing::Output;

struct ColourCase {
  const char* name;
  std::vector<std::string> environment;
  // The menu's blue background with its white foreground, its bright green, and its brown.
  std::vector<std::string> sequences;
  bool cursor_shape, bracketed_paste;
};

class TerminalColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColours, FollowTheTerminalDescription) {
  const ColourCase& c = GetParam();
  std::vector<std::string> environment = {"KRYVON_DISPLAY=terminal", "LC_ALL=C.UTF-8",
                                          "COLORTERM="};
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  Launch run(Input::Terminal, Output::Terminal, environment);
  ASSERT_TRUE(run.WaitForOutput("or 10? ")) << run.error_text();
  ASSERT_TRUE(run.Type("10\r"));
  ASSERT_TRUE(run.WaitForOutput("finished?")) << run.error_text();
  ASSERT_TRUE(run.Type("\r"));
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  const std::string& bytes = run.output_text();
  for (const std::string& sequence : c.sequences)
    EXPECT_NE(bytes.find("\x1b[" + sequence + "m"), std::string::npos) << sequence;
  if (c.sequences.empty()) {
    // No attributes but their reset.
    const std::regex attributes("\x1b\\[([0-9;]*)m");
    for (auto at = std::sregex_iterator(bytes.begin(), bytes.end(), attributes);
         at != std::sregex_iterator(); ++at)
      EXPECT_EQ((*at)[1].str(), "0");
  }
  EXPECT_EQ(std::regex_search(bytes, std::regex("\x1b\\[[0-9] q")), c.cursor_shape);
  EXPECT_EQ(bytes.find("\x1b[?2004h") != std::string::npos, c.bracketed_paste);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalColours,
    ::testing::Values(
        ColourCase{"Xterm256",
                   {"TERM=xterm-256color"},
                   {"38;5;231;48;5;19", "38;5;83", "38;5;130"},
                   true,
                   true},
        ColourCase{"XtermDirect",
                   {"TERM=xterm-direct"},
                   {"38;2;255;255;255;48;2;0;0;170", "38;2;85;255;85", "38;2;170;85;0"},
                   true,
                   true},
        ColourCase{"ColorTermTrueColor",
                   {"TERM=xterm-256color", "COLORTERM=truecolor"},
                   {"38;2;255;255;255;48;2;0;0;170", "38;2;85;255;85", "38;2;170;85;0"},
                   true,
                   true},
        // The Linux console: 8 colours, bold for the bright ones; its own cursor shapes.
        ColourCase{"LinuxConsole", {"TERM=linux"}, {"1;37;44", "1;32", "22;33"}, false, false},
        ColourCase{"Xterm8", {"TERM=xterm"}, {"1;37;44", "1;32", "22;33"}, true, true},
        ColourCase{"Vt100", {"TERM=vt100"}, {}, false, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
