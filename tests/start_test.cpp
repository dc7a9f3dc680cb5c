// SPDX-License-Identifier: MIT
// The built program started the ways people start it: from a desktop launcher, from a shell with
// a window, with a display that is gone, with piped keys, behind a pipe to tee, on terminals that
// take no escape sequences. Each run is the real program on a real X server or pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/xvfb.h"

namespace kryvon {
namespace {

using testing::Input;
using testing::Launch;
using testing::LaunchOptions;
using testing::Output;
using testing::ReadFile;
using testing::Snapshots;
using testing::XvfbServer;

constexpr const char* kTitle = "Kryvon Calculator";
// One calculation, then choice 10 and the key of the closing screen, as xdotool words.
const std::vector<std::string> kSessionKeys = {"type 3",     "key Return", "type 100",
                                               "key Return", "key Return", "type 10",
                                               "key Return", "key Return"};

class WithXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    KRYVON_REQUIRE_TOOL(testing::ToolInstalled("xdotool"),
                        "xdotool is not installed (Debian package xdotool)");
    const std::string why = server_.Start("1024x768x24");
    KRYVON_REQUIRE_TOOL(why.empty(), why);
  }

  std::string Display() const { return "DISPLAY=" + server_.display(); }

  XvfbServer server_;
};

class DesktopLauncher : public WithXServer, public ::testing::WithParamInterface<Input> {};

// Standard input /dev/null or closed, standard output a socket as a desktop session's log: the
// window takes the keys of a whole session, and nothing goes to the log.
TEST_P(DesktopLauncher, TheWindowTakesTheKeysAndTheLogGetsNothing) {
  Launch run(GetParam(), Output::Socket, {"KRYVON_DISPLAY=", Display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  ASSERT_TRUE(server_.TypeIntoWindow(kTitle, kSessionKeys));
  ASSERT_TRUE(run.WaitForExit()) << "still running after choice 10";
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_EQ(run.output_text(), "");
  EXPECT_EQ(run.error_text(), "");
  Snapshots(run.Snapshots()).Next(8, 24, " Converted to HP is 2.357 Horsepower");
}

INSTANTIATE_TEST_SUITE_P(Start, DesktopLauncher, ::testing::Values(Input::Null, Input::Closed),
                         [](const auto& tested) {
                           return tested.param == Input::Null ? "InputDevNull" : "InputClosed";
                         });

// From a shell: the window is the picture and the keyboard; the terminal is not written to, and
// keeps its own settings.
TEST_F(WithXServer, AWindowFromAShellLeavesTheTerminalAlone) {
  Launch run(Input::Terminal, Output::Terminal,
             {"KRYVON_DISPLAY=", Display(), "TERM=xterm-256color"});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  termios during{};
  ASSERT_EQ(tcgetattr(run.terminal(), &during), 0);
  EXPECT_EQ(during.c_lflag, run.initial_settings().c_lflag);
  EXPECT_EQ(during.c_oflag, run.initial_settings().c_oflag);
  ASSERT_TRUE(server_.TypeIntoWindow(kTitle, kSessionKeys));
  ASSERT_TRUE(run.WaitForExit()) << "still running after choice 10";
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_EQ(run.output_text(), "") << "the terminal was written to";
}

// Keys from the window and the picture in it: a break waits for a key, though standard output
// is a file.
TEST_F(WithXServer, WindowKeysWithOutputToAFileWaitAfterABreak) {
  Launch run(Input::Terminal, Output::File, {"KRYVON_DISPLAY=", Display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  ASSERT_TRUE(server_.TypeIntoWindow(kTitle, {"type 12", "key ctrl+c"}));
  ASSERT_TRUE(run.WaitForSnapshots(2)) << run.error_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(run.exit_status(), std::nullopt) << "ended without waiting for a key";
  Snapshots(run.Snapshots()).Next(24, 1, "Hit any key to return to system");
  for (int tries = 0; tries < 20 && !run.WaitForExit(300); ++tries)
    server_.TypeIntoWindow(kTitle, {"type x"});
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_NE(ReadFile(run.output_file()).find("Hit any key to return to system"), std::string::npos);
}

// Piped keys with a display: no window unless asked for.
TEST_F(WithXServer, PipedKeysOpenAWindowOnlyOnRequest) {
  for (const char* setting : {"KRYVON_DISPLAY=", "KRYVON_DISPLAY=window"}) {
    SCOPED_TRACE(setting);
    Launch run(Input::Pipe, Output::Pipe, {setting, Display()});
    run.Type("3\r");
    ASSERT_TRUE(run.WaitForSnapshots(2)) << run.error_text();
    int windows = 0;
    for (int tries = 0; tries < 20 && windows == 0; ++tries) {
      windows = server_.CountWindows(kTitle);
      if (std::string(setting) == "KRYVON_DISPLAY=") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(windows, std::string(setting) == "KRYVON_DISPLAY=" ? 0 : 1);
    run.Type("100\r\r10\r\r");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
    EXPECT_NE(run.output_text().find("Converted to HP is 2.357 Horsepower"), std::string::npos);
  }
}

struct StaleCase {
  const char* name;
  std::vector<std::string> environment;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << c.name;
}

class StaleDisplay : public ::testing::TestWithParam<StaleCase> {};

// A display that is gone, as after reattaching a terminal multiplexer over SSH: the program runs
// in the terminal, and one Ctrl-C breaks it.
TEST_P(StaleDisplay, RunsInTheTerminalAndOneCtrlCBreaks) {
  std::vector<std::string> environment = GetParam().environment;
  for (const char* setting :
       {"KRYVON_DISPLAY=", "TERM=xterm-256color", "LANG=C.UTF-8", "XDG_RUNTIME_DIR=/tmp"})
    environment.emplace_back(setting);
  Launch run(Input::Terminal, Output::Terminal, environment);
  ASSERT_TRUE(run.WaitForOutput("OPTIONS MENU")) << run.error_text();
  run.Type("12\x03");
  ASSERT_TRUE(run.WaitForOutput("Hit any key to return to system")) << run.error_text();
  run.TypeUntilExit("x");
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_EQ(run.error_text(), "");
}

// A display number with no server behind it.
std::string GoneDisplay() {
  for (int number = 4242;; ++number) {
    struct stat status {};
    if (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &status) != 0)
      return "DISPLAY=:" + std::to_string(number);
  }
}

INSTANTIATE_TEST_SUITE_P(Start, StaleDisplay,
                         ::testing::Values(StaleCase{"X11", {GoneDisplay()}},
                                           StaleCase{"Wayland",
                                                     {"WAYLAND_DISPLAY=kryvon-gone-compositor"}}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// `kryvon | tee log` in a terminal: the keys are read raw, and what tee writes to the terminal
// still has its line feeds turned into new lines.
TEST(TerminalBehindAPipe, KeepsTheTerminalsOutputProcessing) {
  LaunchOptions options;
  options.shell_command = "\"$KRYVON\" | tee \"${KRYVON_SNAPSHOTS%/*}/log\"";
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=", "TERM=xterm-256color"}, {},
             options);
  ASSERT_TRUE(run.WaitForOutput(" 1 2 3 4 5 6 7 8 9 or 10?")) << run.error_text();
  termios during{};
  ASSERT_EQ(tcgetattr(run.terminal(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the keys are read raw";
  EXPECT_NE(during.c_oflag & OPOST, 0u) << "output processing is off";
  run.Type("3\r100\r\r10\r\r");
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  const std::string& shown = run.output_text();
  EXPECT_NE(shown.find("Converted to HP is 2.357 Horsepower"), std::string::npos) << shown;
  for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && shown[at - 1] == '\r') << "a bare line feed at byte " << at;
}

class TerminalWithoutEscapes : public ::testing::TestWithParam<const char*> {};

// TERM=dumb or a terminal type nobody knows: not one escape sequence; the screen comes as lines.
TEST_P(TerminalWithoutEscapes, GetsNoEscapeSequences) {
  Launch run(Input::Terminal, Output::Terminal,
             {"KRYVON_DISPLAY=", std::string("TERM=") + GetParam()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  run.Type("3\r100\r\r10\r\r");
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_EQ(run.output_text().find('\x1b'), std::string::npos) << run.output_text();
  EXPECT_NE(run.output_text().find("Converted to HP is 2.357 Horsepower"), std::string::npos)
      << run.output_text();
  EXPECT_EQ(run.error_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Start, TerminalWithoutEscapes, ::testing::Values("dumb", "frobterm"));

}  // namespace
}  // namespace kryvon
