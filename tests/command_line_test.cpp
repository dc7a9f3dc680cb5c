// SPDX-License-Identifier: MIT
// The command line: the help, the version, refused arguments; and the built program acting on it.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace kryvon {
namespace {

using testing::RunProgram;

// Each value stands for one complete result in the table test. Nothing means the calculator runs,
// with status 0 and both texts empty. Help and Version mean no run, status 0 and text in output
// alone. Refusal means no run, status 2 and text in error alone.
enum class Prints { Nothing, Help, Version, Refusal };

// The arguments leave out the program's own name. The refused text is read for Refusal cases
// alone, so the others can omit it.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> arguments;
  Prints prints;
  const char* refused = "";  // the argument named in the refusal, as shown
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandLineCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadsTheCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadsTheCommandLine, RunsPrintsOrRefuses) {
  const CommandLineCase& c = GetParam();
  const CommandLine result = ReadCommandLine(c.arguments);
  // Help and version must not start the calculator either, although they succeed.
  EXPECT_EQ(result.run, c.prints == Prints::Nothing);
  EXPECT_EQ(result.exit_status, c.prints == Prints::Refusal ? 2 : 0);
  switch (c.prints) {
    case Prints::Nothing:
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.error, "");
      break;
    case Prints::Help:
      // Searching backwards from position 0 can match only at position 0, so this checks how the
      // text starts and leaves the rest to the tests below.
      EXPECT_EQ(result.output.rfind("Usage: kryvon [--help | --version]\n", 0), 0u);
      EXPECT_EQ(result.error, "");
      break;
    case Prints::Version:
      EXPECT_EQ(result.output.rfind("Kryvon 2.00\n", 0), 0u) << result.output;
      EXPECT_EQ(result.error, "");
      break;
    case Prints::Refusal:
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.error,
                std::string("kryvon: unknown argument '") + c.refused + "'; see kryvon --help\n");
      break;
  }
}

// Two cases fix how several arguments combine: "-V --help" answers with the version, so the first
// option acts, but "--help x" is refused, so an unknown argument wins even after a good option. In
// the last case the escape byte and the line feed must come back as the visible characters \x1b
// and \x0a. The names become parts of test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReadsTheCommandLine,
    ::testing::Values(CommandLineCase{"None", {}, Prints::Nothing},
                      CommandLineCase{"LongHelp", {"--help"}, Prints::Help},
                      CommandLineCase{"ShortHelp", {"-h"}, Prints::Help},
                      CommandLineCase{"LongVersion", {"--version"}, Prints::Version},
                      CommandLineCase{"ShortVersion", {"-V"}, Prints::Version},
                      CommandLineCase{"FirstOptionActs", {"-V", "--help"}, Prints::Version},
                      CommandLineCase{"UnknownOption", {"--verbose"}, Prints::Refusal, "--verbose"},
                      CommandLineCase{"LowerCaseV", {"-v"}, Prints::Refusal, "-v"},
                      CommandLineCase{"AFileName", {"answers.txt"}, Prints::Refusal, "answers.txt"},
                      CommandLineCase{"Empty", {""}, Prints::Refusal, ""},
                      CommandLineCase{"UnknownAfterHelp", {"--help", "x"}, Prints::Refusal, "x"},
                      CommandLineCase{"ControlBytesShownEscaped",
                                      {"\x1b[2J\n"},
                                      Prints::Refusal,
                                      "\\x1b[2J\\x0a"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// What a user reads: the settings, the piped-input rule and the exit status in the help; the
// licences and the font's attribution in the version; every line fits an 80-column terminal.
TEST(CommandLineTexts, SayWhatAUserNeeds) {
  const std::string help = ReadCommandLine(std::vector<const char*>{"--help"}).output;
  // Some of these hold a line feed, so wrapping the help differently breaks the match even if the
  // words stay. The sed example must show a backslash and an r, not a real carriage return.
  for (const char* needed :
       {"KRYVON_DISPLAY=window|terminal|lines|none", "KRYVON_SNAPSHOTS=DIR",
        "KRYVON_CELLS=braille|ascii|blank", "byte 13\n  (carriage return) is Enter", "byte 13",
        "sed 's/$/\\r/'", "Exit status:", "Ctrl+Shift+C", "Ins ", "Ctrl+T", "Esc",
        "F1 shows a card of these keys"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  const std::string version = ReadCommandLine(std::vector<const char*>{"--version"}).output;
  for (const char* needed : {"MIT", "CC BY-SA 4.0", "VileR", "The Ultimate\nOldschool PC Font Pack",
                             "https://creativecommons.org/licenses/by-sa/4.0/"}) {
    EXPECT_NE(version.find(needed), std::string::npos) << needed;
  }
  for (const std::string& text : {help, version}) {
    std::size_t start = 0;
    // For "ab\ncd\n" the line feeds are at 2 and 5, both lines measure 2, and start ends at 6, the
    // size of the text. Lengths are in bytes and leave out the line feed.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    }
    // A last line without a line feed is never measured by the loop; it leaves start short of the
    // end and fails here.
    EXPECT_EQ(start, text.size()) << "ends with a line feed";
  }
}

// The built program prints, ends with the status, and runs no calculator (no snapshot, no
// transcript) for any argument.
TEST(CommandLineTexts, TheProgramPrintsAndEnds) {
  // The input holds 10 and two Enters, so a calculator started by mistake would have something to
  // read.
  const auto help = RunProgram("10\r\r", {}, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // Comparing with the function's own text ties the built program to what the tests above check.
  EXPECT_EQ(help.standard_output, ReadCommandLine(std::vector<const char*>{"--help"}).output);
  EXPECT_EQ(help.standard_error, "");
  EXPECT_TRUE(help.snapshots.empty());

  const auto version = RunProgram("10\r\r", {}, {"-V"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_output.rfind("Kryvon 2.00\n", 0), 0u) << version.standard_output;

  const auto refused = RunProgram("10\r\r", {}, {"--frobnicate"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.standard_output, "");
  EXPECT_EQ(refused.standard_error, "kryvon: unknown argument '--frobnicate'; see kryvon --help\n");
  EXPECT_TRUE(refused.snapshots.empty());
}

// An answer that cannot be written is a failure, reported as any command reports it.
TEST(CommandLineTexts, AnAnswerThatCannotBeWrittenFails) {
  for (const char* argument : {"--help", "--version"}) {
    testing::Launch run(testing::Input::Null, testing::Output::Full, {}, {argument});
    ASSERT_TRUE(run.WaitForExit()) << argument;
    // Comparing with an optional makes a missing exit status a mismatch too.
    EXPECT_EQ(run.exit_status(), std::optional<int>(2)) << argument;
    EXPECT_EQ(run.error_text(), "kryvon: write error: No space left on device\n") << argument;
  }
}

}  // namespace
}  // namespace kryvon
