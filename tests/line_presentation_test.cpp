// SPDX-License-Identifier: MIT
// The line presentation, started as a person at a terminal that cannot place a cursor starts it:
// in a pseudo-terminal in its normal line mode, with TERM=dumb or in an Emacs shell buffer. What
// the terminal shows (the program's lines and the terminal's echo of what was typed) is read back
// as lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace {

using kryvon::testing::Input;
using kryvon::testing::Launch;
using kryvon::testing::Output;
using Lines = std::vector<std::string>;

// The terminal's output as lines: its line ends are carriage return and line feed.
Lines Shown(const std::string& output) {
  Lines lines(1);
  for (const char c : output) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  return lines;
}

std::string Dump(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Whether `lines` holds `wanted` one after another.
bool HoldsInOrder(const Lines& lines, const Lines& wanted) {
  for (std::size_t start = 0; start + wanted.size() <= lines.size(); ++start) {
    bool all = true;
    for (std::size_t at = 0; at < wanted.size() && all; ++at) all = lines[start + at] == wanted[at];
    if (all) return true;
  }
  return false;
}

const std::string kMenuPrompt = "                             1 2 3 4 5 6 7 8 9 or 10? ";

class LinePresentation : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  // The program at the menu, started by default settings in the terminal that `GetParam` names.
  void SetUp() override {
    std::vector<std::string> environment = {"KRYVON_DISPLAY=", "LC_ALL=C.UTF-8"};
    for (const std::string& setting : GetParam()) environment.push_back(setting);
    run_.emplace(Input::Terminal, Output::Terminal, environment);
    ASSERT_TRUE(run_->WaitForOutput(kMenuPrompt)) << run_->output_text() << run_->error_text();
  }
  // Types a line once `awaited` is shown for the `time`th time: typed ahead, the terminal would
  // echo it before the prompt.
  void Answer(const std::string& awaited, const std::string& line, int time = 1) {
    for (int waited_ms = 0; Count(awaited) < time; waited_ms += 50) {
      ASSERT_LT(waited_ms, 20000) << run_->output_text();
      run_->Watch(50);
    }
    ASSERT_TRUE(run_->Type(line));
  }
  int Count(const std::string& text) const {
    int count = 0;
    const std::string& output = run_->output_text();
    for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
      ++count;
    return count;
  }
  // A report's key wait, past the pause that drops the keys typed during it.
  void AnswerReport() {
    Answer("Hit any key to return to system", "");
    run_->Watch(1500);
    ASSERT_TRUE(run_->Type("\r"));
  }
  void ExpectEnd() {
    ASSERT_TRUE(run_->WaitForExit());
    EXPECT_EQ(run_->exit_status(), std::optional<int>(0)) << run_->error_text();
    EXPECT_EQ(run_->error_text(), "");
    EXPECT_EQ(run_->output_text().find('\x1b'), std::string::npos) << run_->output_text();
  }

  std::optional<Launch> run_;
};

// A conversion: each text once, in screen order, each prompt with its answer on one line.
TEST_P(LinePresentation, ShowsEachTextOnceWithTheAnswersOnThePromptLines) {
  Answer(kMenuPrompt, "3\r");
  Answer("BTU per minute? ", "100\r");
  Answer("<<press any key to continue>> ? ", "\r");
  Answer(kMenuPrompt, "10\r", 2);
  Answer("press any key when finished? ", "\r");
  ExpectEnd();
  const Lines lines = Shown(run_->output_text());
  EXPECT_TRUE(HoldsInOrder(lines,
                           {
                               kMenuPrompt + "3",
                               "                             Converting BTU/m to HP",
                               "                               BTU per minute? 100",
                               "                            Formula = BTU/min (x) .02357",
                               "                        Converted to HP is 2.357 Horsepower",
                               "                        <<press any key to continue>> ? ",
                           }))
      << Dump(lines);
  EXPECT_EQ(lines[0],
            "    VER. 2.00                   KRYVON CALCULATOR                     10/20/91")
      << Dump(lines);
  EXPECT_TRUE(HoldsInOrder(lines, {kMenuPrompt + "10"})) << Dump(lines);
  // The menu twice, its title once each time: written when it changed, not at every entry.
  int titles = 0;
  for (const std::string& line : lines)
    titles += line.find("KRYVON CALCULATOR") != std::string::npos;
  EXPECT_EQ(titles, 2) << Dump(lines);
}

// A rejected answer: the message on its own line, the prompt again on the next.
TEST_P(LinePresentation, RedoFromStartAsksAgain) {
  Answer(kMenuPrompt, "1,2\r");
  Answer("Redo from start", "10\r");
  Answer("press any key when finished? ", "\r");
  ExpectEnd();
  const Lines lines = Shown(run_->output_text());
  EXPECT_TRUE(
      HoldsInOrder(lines, {kMenuPrompt + "1,2", "Redo from start", " 1 2 3 4 5 6 7 8 9 or 10? 10"}))
      << Dump(lines);
}

// An unknown answer draws the menu again: only the row that shows the answer (the menu writes it
// at the start of row 8) changed, and the prompt.
TEST_P(LinePresentation, AMenuDrawnAgainWritesOnlyTheRowsThatChanged) {
  Answer(kMenuPrompt, "x\r");
  Answer(kMenuPrompt, "10\r", 2);
  Answer("press any key when finished? ", "\r");
  ExpectEnd();
  const Lines lines = Shown(run_->output_text());
  EXPECT_TRUE(HoldsInOrder(
      lines, {kMenuPrompt + "x", "x      option to select     2.) Calculate Pumping Ratio",
              kMenuPrompt + "10"}))
      << Dump(lines);
}

// Ctrl-D at the start of a line ends the input: the fault report, whose key wait takes a line.
TEST_P(LinePresentation, EndOfInputGivesTheFaultReport) {
  const std::string prompt = "                               BTU per minute? ";
  Answer(kMenuPrompt, "3\r");
  Answer(prompt, "\x04");
  AnswerReport();
  ExpectEnd();
  const Lines lines = Shown(run_->output_text());
  const auto at = std::find(lines.begin(), lines.end(), prompt);
  ASSERT_GE(lines.end() - at, 3) << Dump(lines);
  EXPECT_EQ(at[1].rfind("Input past end of file in module KRYVON2A at address ", 0), 0u)
      << Dump(lines);
  EXPECT_EQ(at[2], "Hit any key to return to system") << Dump(lines);
}

// Ctrl-C is the break: "*Break*" where the answer would have gone, then the report's key wait.
TEST_P(LinePresentation, CtrlCBreaks) {
  Answer(kMenuPrompt, "12\x03");
  AnswerReport();
  ExpectEnd();
  const Lines lines = Shown(run_->output_text());
  EXPECT_TRUE(HoldsInOrder(lines, {kMenuPrompt + "^C", std::string(54, ' ') + "*Break*Anytown USA",
                                   "Hit any key to return to system"}))
      << Dump(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LinePresentation,
    ::testing::Values(std::vector<std::string>{"TERM=dumb"},
                      std::vector<std::string>{"TERM=xterm-256color", "INSIDE_EMACS=29.1,comint"}),
    [](const auto& tested) { return tested.index == 0 ? "Dumb" : "EmacsShellBuffer"; });

}  // namespace
