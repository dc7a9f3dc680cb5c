// SPDX-License-Identifier: MIT
// The program in a real terminal: tmux runs it with KRYVON_DISPLAY=terminal, keys go in through
// send-keys and the screen comes back through capture-pane. Started from the terminal with a
// graphical display (Xvfb), it shows its window instead: xdotool types there and xclip reads what
// the window copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/tmux.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

namespace {

using kryvon::testing::CommandOutput;
using kryvon::testing::ToolInstalled;
using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

bool Blank(const Lines& lines) {
  for (const std::string& line : lines) {
    if (line.find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KRYVON_REQUIRE_TOOL(ToolInstalled("tmux"), "tmux is not installed (Debian package tmux)");
    tmux_.emplace("kryvontest");
  }

  // Runs the program alone in a pane of 80 x 25 or the size given, in a UTF-8 locale unless
  // `environment` says otherwise; its exit status lands in a file, and the pane stays open
  // (showing whatever the program left) until the test ends.
  void Start(const std::string& environment, int columns = 80, int rows = 25) {
    const std::string command = "env KRYVON_DISPLAY=terminal LC_ALL=C.UTF-8 " + environment +
                                " '" KRYVON_BINARY "'; echo $? > '" + folder_.path() +
                                "/status'; exec sleep 600";
    rows_ = rows;
    tmux_->Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
               " -s main \"" + command + "\"");
  }

  void Keys(const std::string& keys) { tmux_->Run("send-keys -t main " + keys); }

  Lines Capture(bool colours = false) {
    std::istringstream text(
        tmux_->Run(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t main"));
    Lines lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    lines.resize(static_cast<std::size_t>(std::max(rows_, 25)));
    return lines;
  }

  std::string Show(const std::string& format) {
    std::string value = tmux_->Run("display -p -t main '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // Polls the pane until `done` holds; the last capture is left in `screen_`.
  bool WaitFor(const std::function<bool(const Lines&)>& done) {
    return kryvon::testing::WaitUntil(10'000, 50, [&] {
      screen_ = Capture();
      return done(screen_);
    });
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&text](const Lines& lines) { return Contains(lines, text); });
  }

  // The program's exit status, once it has ended.
  std::string Status() {
    std::string status;
    for (int tries = 0; tries < 200 && status.empty(); ++tries) {
      std::ifstream file(folder_.path() + "/status");
      std::getline(file, status);
      if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }

  // From the menu prompt with `typed` already in the entry field.
  void QuitFromMenu(const std::string& typed = "") {
    Keys(typed == "10" ? "Enter" : "10 Enter");
    ASSERT_TRUE(WaitForText("press any key when finished?"));
    Keys("Enter");
    EXPECT_EQ(Status(), "0");
    screen_ = Capture();
    EXPECT_TRUE(Blank(screen_)) << Dump();
  }

  std::string Dump() const {
    std::string text;
    for (const std::string& line : screen_) text += line + "\n";
    return text;
  }

  const kryvon::testing::TemporaryFolder folder_;
  std::optional<kryvon::testing::TmuxServer> tmux_;
  Lines screen_;
  int rows_ = 25;
};

constexpr const char* kPrompt = " 1 2 3 4 5 6 7 8 9 or 10? ";

TEST_F(TerminalRun, ChoiceAndValueGiveTheResultThenChoiceTenEnds) {
  Start("COLORTERM=");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  EXPECT_NE(screen_[1].find("VER. 2.00"), std::string::npos) << Dump();
  EXPECT_NE(screen_[1].find("KRYVON CALCULATOR"), std::string::npos) << Dump();
  EXPECT_NE(screen_[3].find("OPTIONS MENU"), std::string::npos) << Dump();
  EXPECT_NE(screen_[6].find(" 1.) Convert BTU/hr to Watts"), std::string::npos) << Dump();
  EXPECT_NE(screen_[15].find("10.) Quit and exit to DOS"), std::string::npos) << Dump();
  EXPECT_NE(screen_[22].find(kPrompt), std::string::npos) << Dump();
  // Boxes are dotted lines of braille: the top-left corner and the top edge.
  EXPECT_EQ(screen_[0].rfind("\u28B0\u2876\u2836", 0), 0u) << Dump();
  // The cursor mark is the terminal's cursor, at the entry field after the prompt (0-based).
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 54 22");

  // Without COLORTERM: xterm's 256 colours, blue background, the four foregrounds of the menu.
  const Lines coloured = Capture(true);
  std::string all;
  for (const std::string& line : coloured) all += line;
  for (const char* colour : {"48;5;19m", "38;5;231m", "38;5;227m", "38;5;83m", "38;5;130m"}) {
    EXPECT_NE(all.find(colour), std::string::npos) << colour;
  }

  Keys("3 Enter");
  ASSERT_TRUE(WaitForText("BTU per minute? ")) << Dump();
  EXPECT_NE(screen_[1].find("Converting BTU/m to HP"), std::string::npos) << Dump();
  Keys("100 Enter");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  EXPECT_NE(screen_[7].find(" Converted to HP is 2.357 Horsepower"), std::string::npos) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

// Box lines and circles as blanks: the rows hold the texts alone, for a screen reader.
TEST_F(TerminalRun, BlankCellsLeaveTheTextsAlone) {
  Start("KRYVON_CELLS=blank");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  EXPECT_EQ(screen_[0], "") << Dump();
  EXPECT_EQ(screen_[1],
            "    VER. 2.00                   KRYVON CALCULATOR                     10/20/91")
      << Dump();
  EXPECT_EQ(screen_[6], "       here, you have the   1.) Convert BTU/hr to Watts") << Dump();
  EXPECT_EQ(screen_[24], "") << Dump();
  for (const std::string& line : screen_) {
    EXPECT_EQ(line.find_first_of("|+\xE2"), std::string::npos) << line;
  }
  Keys("3 Enter");
  ASSERT_TRUE(WaitForText("BTU per minute?")) << Dump();
  Keys("100 Enter");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  EXPECT_EQ(screen_[7], "                        Converted to HP is 2.357 Horsepower") << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

// The window's text through the clipboard: Ctrl+Shift+C in the window, then xclip reads it, until
// it holds `text` (the program copies when it next looks at its events).
std::string CopyUntil(const std::string& x, const std::string& text) {
  std::string copied;
  kryvon::testing::WaitUntil(10'000, 0, [&] {
    CommandOutput(x + "xdotool key --clearmodifiers ctrl+shift+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    copied = CommandOutput(x + "timeout 5 xclip -o -selection clipboard 2> /dev/null");
    return copied.find(text) != std::string::npos;
  });
  return copied;
}

// Text split at its line feeds, empty rows at the end included.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows(1);
  for (const char c : text) {
    if (c == '\n') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

// Started from a terminal on a desktop, the keys come from the window. A conversion, then
// Ctrl+Shift+C: the clipboard holds the screen's text, the result row among it. Then a number in
// the primary selection, pasted into the value prompt with the middle button, converts.
TEST_F(TerminalRun, WindowCopiesTheScreenAndPastesTheSelection) {
  for (const char* tool : {"xdotool", "xclip"}) {
    KRYVON_REQUIRE_TOOL(ToolInstalled(tool),
                        tool << " is not installed (Debian package " << tool << ")");
  }
  kryvon::testing::XvfbServer server;
  const std::string why = server.Start("1366x768x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  const std::string x = "DISPLAY=" + server.display() + " ";
  Start("KRYVON_DISPLAY=window KRYVON_CELLS=blank DISPLAY=" + server.display());
  std::string window = CommandOutput(
      x + "timeout 10 xdotool search --sync --name '^Kryvon Calculator$' | head -n 1");
  while (!window.empty() && window.back() == '\n') window.pop_back();
  ASSERT_FALSE(window.empty()) << "no window called Kryvon Calculator";
  CommandOutput(x + "xdotool windowfocus --sync " + window);

  ASSERT_NE(CopyUntil(x, "1 2 3 4 5 6 7 8 9 or 10?").find("OPTIONS MENU"), std::string::npos);
  CommandOutput(x + "xdotool type --delay 20 3 && " + x + "xdotool key Return");
  CopyUntil(x, "BTU per minute?");
  CommandOutput(x + "xdotool type --delay 20 100 && " + x + "xdotool key Return");
  const std::string copied = CopyUntil(x, "Converted to HP is");
  std::printf("The clipboard after Ctrl+Shift+C:\n%s\n", copied.c_str());
  const std::vector<std::string> rows = Rows(copied);
  ASSERT_EQ(rows.size(), 25u) << copied;
  EXPECT_EQ(rows[1], "                             Converting BTU/m to HP") << copied;
  EXPECT_EQ(rows[3], "                               BTU per minute? 100") << copied;
  EXPECT_EQ(rows[7], "                        Converted to HP is 2.357 Horsepower") << copied;
  EXPECT_EQ(rows[19], "                        <<press any key to continue>> ?") << copied;
  EXPECT_EQ(rows[24], "") << copied;

  // The number 12 as the primary selection (xclip serves it until the X server ends).
  CommandOutput("printf 12 | " + x + "xclip -selection primary > /dev/null 2>&1");
  CommandOutput(x + "xdotool key Return");
  CopyUntil(x, "1 2 3 4 5 6 7 8 9 or 10?");
  CommandOutput(x + "xdotool type --delay 20 3 && " + x + "xdotool key Return");
  CopyUntil(x, "BTU per minute?");
  CommandOutput(x + "xdotool mousemove --window " + window + " 300 200 click 2");
  CopyUntil(x, "BTU per minute? 12");
  CommandOutput(x + "xdotool key Return");
  const std::vector<std::string> pasted = Rows(CopyUntil(x, "Converted to HP is"));
  ASSERT_GE(pasted.size(), 8u);
  EXPECT_EQ(pasted[3], "                               BTU per minute? 12");
  EXPECT_EQ(pasted[7], "                        Converted to HP is .28284 Horsepower");

  CommandOutput(x + "xdotool key Return");
  CopyUntil(x, "1 2 3 4 5 6 7 8 9 or 10?");
  CommandOutput(x + "xdotool type --delay 20 10 && " + x + "xdotool key Return");
  CopyUntil(x, "press any key when finished?");
  CommandOutput(x + "xdotool key Return");
  EXPECT_EQ(Status(), "0");
}

TEST_F(TerminalRun, EditingKeysTruecolourAndResizing) {
  Start("COLORTERM=truecolor");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  std::string all;
  for (const std::string& line : Capture(true)) all += line;
  for (const char* colour : {"48;2;0;0;170m", "38;2;255;255;255m", "38;2;255;255;85m",
                             "38;2;85;255;85m", "38;2;170;85;0m"}) {
    EXPECT_NE(all.find(colour), std::string::npos) << colour;
  }

  // Escape sequences from the terminal: Left, Home, Delete, End, then Ins and typing inserts.
  Keys("2 9 Left Home DC End Left IC 1 End");
  ASSERT_TRUE(WaitForText(kPrompt + std::string("19"))) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "56 22");

  // Too small: a request; back to 80 x 25: the screen again, as it was.
  tmux_->Run("resize-window -t main -x 39 -y 11");
  ASSERT_TRUE(WaitForText("12 (it is 39 x 11).")) << Dump();
  EXPECT_EQ(screen_[0], "Please make this terminal at least 40 x") << Dump();
  EXPECT_FALSE(Contains(screen_, "OPTIONS MENU")) << Dump();
  tmux_->Run("resize-window -t main -x 80 -y 25");
  ASSERT_TRUE(WaitForText(kPrompt + std::string("19"))) << Dump();
  EXPECT_TRUE(Contains(screen_, "OPTIONS MENU")) << Dump();

  // A bracketed paste is typed text: its line break (a carriage return) is dropped, not Enter.
  Keys("BSpace BSpace");
  tmux_->Run("set-buffer -b kryvon '1\n0' \\; paste-buffer -p -b kryvon -t main");
  ASSERT_TRUE(WaitForText(kPrompt + std::string("10"))) << Dump();
  QuitFromMenu("10");
}

TEST_F(TerminalRun, CtrlCBreaksAndTheTerminalComesBackBlank) {
  Start("");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  Keys("1 2 C-c");
  ASSERT_TRUE(WaitForText("Hit any key to return to system")) << Dump();
  EXPECT_TRUE(Contains(screen_, "12*Break*")) << Dump();
  // Keys typed during the short pause are discarded: type until one counts.
  std::string status;
  for (int tries = 0; tries < 20 && status.empty(); ++tries) {
    Keys("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream file(folder_.path() + "/status");
    std::getline(file, status);
  }
  EXPECT_EQ(status, "0");
  screen_ = Capture();
  EXPECT_TRUE(Blank(screen_)) << Dump();
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 0 0");
}

TEST_F(TerminalRun, SigtermEndsTheProgramAndGivesTheTerminalBack) {
  Start("");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  const std::string shell = Show("#{pane_pid}");
  const std::string program = CommandOutput("pgrep -P " + shell);
  ASSERT_FALSE(program.empty());
  CommandOutput("kill -TERM " + program);
  EXPECT_EQ(Status(), "0");
  screen_ = Capture();
  EXPECT_TRUE(Blank(screen_)) << Dump();
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 0 0");
}

TEST_F(TerminalRun, CtrlZSuspendsWithTheTerminalRestoredAndResumeRedraws) {
  KRYVON_REQUIRE_TOOL(ToolInstalled("bash"), "bash is not installed");
  // An interactive shell, for job control.
  tmux_->Run(
      "new-session -d -x 80 -y 25 -s main \"env -i PATH=/usr/bin:/bin TERM=screen "
      "PS1='$ ' bash --norc --noprofile -i\"");
  ASSERT_TRUE(WaitForText("$")) << Dump();
  Keys("'KRYVON_DISPLAY=terminal " KRYVON_BINARY "' Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  Keys("1 2 C-z");
  ASSERT_TRUE(WaitForText("Stopped")) << Dump();
  EXPECT_FALSE(Contains(screen_, "OPTIONS MENU")) << Dump();
  // The shell has its terminal back: it echoes what is typed.
  Keys("'echo typed-$((6*7))' Enter");
  ASSERT_TRUE(WaitForText("typed-42")) << Dump();
  Keys("fg Enter");
  ASSERT_TRUE(WaitForText(kPrompt + std::string("12"))) << Dump();
  EXPECT_TRUE(Contains(screen_, "OPTIONS MENU")) << Dump();
  EXPECT_FALSE(Contains(screen_, "typed-42")) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "56 22");
  Keys("BSpace BSpace 10 Enter");
  ASSERT_TRUE(WaitForText("press any key when finished?")) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitFor([](const Lines& lines) { return lines[0] == "$"; })) << Dump();
  EXPECT_TRUE(Blank(Lines(screen_.begin() + 1, screen_.end()))) << Dump();
  Keys("'echo status=$?' Enter");
  ASSERT_TRUE(WaitForText("status=0")) << Dump();
}

struct SizeCase {
  const char* name;
  int columns, rows;
  int top, left;   // where the picture's row 1, column 1 stands (0-based)
  int labels_top;  // where row 1 stands while the key-label line is on
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalSize : public TerminalRun, public ::testing::WithParamInterface<SizeCase> {};

// The picture in the terminal sizes people have: 24 rows show rows 1 to 24, or rows 2 to 25 while
// the key-label line is on; a larger terminal shows it centred, the rest blank in the terminal's
// own colours.
TEST_P(TerminalSize, ShowsThePictureWhole) {
  const SizeCase& c = GetParam();
  Start("COLORTERM=truecolor", c.columns, c.rows);
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  const std::string margin(static_cast<std::size_t>(c.left), ' ');
  // Row r of the picture on line top + r - 1, where that line exists.
  auto expect_rows = [&](int top) {
    auto line = [&](int row) -> const std::string& {
      return screen_[static_cast<std::size_t>(top + row - 1)];
    };
    if (top >= 0) {
      EXPECT_EQ(line(1).rfind(margin + "\u28B0\u2876\u2836", 0), 0u) << Dump();
    }
    EXPECT_NE(line(2).find("KRYVON CALCULATOR"), std::string::npos) << Dump();
    EXPECT_EQ(line(23).rfind(margin, 0), 0u) << Dump();
    EXPECT_NE(line(23).find(kPrompt), std::string::npos) << Dump();
    for (int above = 0; above < top; ++above)
      EXPECT_EQ(screen_[static_cast<std::size_t>(above)], "") << "line " << above << Dump();
  };
  expect_rows(c.top);
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"),
            "1 " + std::to_string(c.left + 54) + " " + std::to_string(c.top + 22));
  // Nothing but the picture is coloured: the lines above it carry no colour at all.
  if (c.top > 0) {
    EXPECT_EQ(Capture(true)[0], "");
  }

  Keys("C-t");
  ASSERT_TRUE(WaitFor([&](const Lines& lines) {
    return lines[static_cast<std::size_t>(c.labels_top + 24)].find("1       2       3") !=
           std::string::npos;
  })) << Dump();
  expect_rows(c.labels_top);
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"),
            std::to_string(c.left + 54) + " " + std::to_string(c.labels_top + 22));
  Keys("C-t");
  ASSERT_TRUE(WaitFor([&](const Lines& lines) {
    return lines[static_cast<std::size_t>(c.top)].find("\u28B0") != std::string::npos &&
           lines[static_cast<std::size_t>(c.top + 24)].find("1       2") == std::string::npos;
  })) << Dump();

  Keys("3 Enter 100 Enter");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  EXPECT_NE(
      screen_[static_cast<std::size_t>(c.top + 7)].find(" Converted to HP is 2.357 Horsepower"),
      std::string::npos)
      << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSize,
                         ::testing::Values(SizeCase{"Size80x24", 80, 24, 0, 0, -1},
                                           SizeCase{"Size80x25", 80, 25, 0, 0, 0},
                                           SizeCase{"Size132x43", 132, 43, 9, 26, 9}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Too small, then 80 x 24: keys typed meanwhile wait, in order, and count once the picture is back.
TEST_F(TerminalRun, KeysTypedWhileTooSmallWaitForThePicture) {
  Start("", 39, 20);
  ASSERT_TRUE(WaitForText("12 (it is 39 x 20).")) << Dump();
  Keys("3 Enter 100 Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  screen_ = Capture();
  EXPECT_TRUE(Contains(screen_, "at least 40 x")) << Dump();
  EXPECT_FALSE(Contains(screen_, "Converting")) << Dump();
  tmux_->Run("resize-window -t main -x 80 -y 24");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  EXPECT_NE(screen_[1].find("Converting BTU/m to HP"), std::string::npos) << Dump();
  EXPECT_NE(screen_[3].find("BTU per minute? 100"), std::string::npos) << Dump();
  EXPECT_NE(screen_[7].find(" Converted to HP is 2.357 Horsepower"), std::string::npos) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

// Too small: Ctrl-C is not held with the other keys. The break ends the program after the key
// that its report waits for, though the picture never came back; the terminal is given back.
TEST_F(TerminalRun, CtrlCWhileTooSmallBreaksAtOnce) {
  Start("", 80, 11);
  ASSERT_TRUE(WaitForText("at least 40 x 12 (it is 80 x 11)")) << Dump();
  Keys("3 C-c");
  // Past the report's pause, which drops the keys typed during it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Keys("Enter");
  EXPECT_EQ(Status(), "0") << Dump();
  screen_ = Capture();
  EXPECT_TRUE(Blank(screen_)) << Dump();
}

// tmux's status line leaves 80 x 23: the menu shows rows 1 to 23, prompt and cursor included; a
// result shows whole; a report below row 23 brings its rows into view.
TEST_F(TerminalRun, At80x23TheViewHoldsThePromptAndTheReport) {
  Start("", 80, 23);
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  EXPECT_NE(screen_[22].find(kPrompt), std::string::npos) << Dump();
  EXPECT_NE(screen_[1].find("KRYVON CALCULATOR"), std::string::npos) << Dump();
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 54 22");
  Keys("1 Enter 1000 Enter");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  EXPECT_NE(screen_[4].find("BTU per Hour? 1000"), std::string::npos) << Dump();
  EXPECT_TRUE(Contains(screen_, "Watts")) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  Keys("1 2 C-c");
  ASSERT_TRUE(WaitForText("Hit any key to return to system")) << Dump();
  // Rows 2 to 24.
  EXPECT_NE(screen_[2].find("OPTIONS MENU"), std::string::npos) << Dump();
  EXPECT_NE(screen_[21].find("12*Break*"), std::string::npos) << Dump();
  EXPECT_EQ(screen_[22].rfind("Hit any key to return to system", 0), 0u) << Dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Keys("Enter");
  EXPECT_EQ(Status(), "0");
}

// 60 x 20: the view pans in steps of 8 columns with the cursor as a long line is typed, and
// follows Home and End.
TEST_F(TerminalRun, At60x20TheViewPansWithTheCursor) {
  Start("KRYVON_CELLS=blank", 60, 20);
  // Rows 4 to 23; columns 9 to 68, the cursor (column 55) 8 or more from the right edge.
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  EXPECT_EQ(screen_[0], "                           OPTIONS MENU") << Dump();
  EXPECT_EQ(screen_[19], "                     1 2 3 4 5 6 7 8 9 or 10?        Anytown") << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "46 19");
  Keys("3 Enter");
  ASSERT_TRUE(WaitForText("BTU per minute?")) << Dump();
  // The cursor at row 4, column 48: columns 1 to 60.
  EXPECT_EQ(screen_[3], "                               BTU per minute?") << Dump();
  Keys("1234567890123456789");
  ASSERT_TRUE(WaitForText("56789")) << Dump();
  // The cursor at column 67: columns 17 to 76.
  EXPECT_EQ(screen_[3], "               BTU per minute? 1234567890123456789") << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "50 3");
  Keys("Home");
  ASSERT_TRUE(WaitFor([](const Lines& lines) {
    return lines[3] == "                               BTU per minute? 1234567890123";
  })) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "47 3");
  Keys("End abcdefghij");
  ASSERT_TRUE(WaitForText("abcdefghij")) << Dump();
  // Column 77: the last view, columns 21 to 80.
  EXPECT_EQ(screen_[3], "           BTU per minute? 1234567890123456789abcdefghij") << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "56 3");
  Keys("klmno");
  // Past column 80 the line goes on at row 5, column 1: the view goes back to the left.
  ASSERT_TRUE(WaitFor([](const Lines& lines) { return lines[4] == "o"; })) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "1 4");
  Keys("C-u 100 Enter");
  ASSERT_TRUE(WaitForText("<<press any key to continue>>")) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

// 40 x 12, the least size: the menu's last rows around the prompt; a calculation goes through.
TEST_F(TerminalRun, At40x12TheViewHoldsThePrompt) {
  Start("KRYVON_CELLS=blank", 40, 12);
  ASSERT_TRUE(WaitForText("1 2 3 4 5 6 7 8 9 or 10?")) << Dump();
  // Rows 12 to 23, columns 25 to 64.
  EXPECT_EQ(screen_[10], "         Select by number            QTW") << Dump();
  EXPECT_EQ(screen_[11], "     1 2 3 4 5 6 7 8 9 or 10?        Any") << Dump();
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 30 11");
  Keys("3 Enter 100 Enter");
  ASSERT_TRUE(WaitForText("continue>> ?")) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText("1 2 3 4 5 6 7 8 9 or 10?")) << Dump();
  QuitFromMenu();
}

// A resize during an entry: what was typed stays, in view, and counts.
TEST_F(TerminalRun, ResizeDuringAnEntryKeepsItInView) {
  Start("KRYVON_CELLS=blank");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  Keys("3 Enter 12345678");
  ASSERT_TRUE(WaitForText("BTU per minute? 12345678")) << Dump();
  tmux_->Run("resize-window -t main -x 50 -y 14");
  // The cursor at column 56: columns 17 to 66, rows 1 to 14.
  ASSERT_TRUE(WaitFor([](const Lines& lines) {
    return lines[3] == "               BTU per minute? 12345678";
  })) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "39 3");
  Keys("9");
  tmux_->Run("resize-window -t main -x 80 -y 25");
  ASSERT_TRUE(WaitFor([](const Lines& lines) {
    return lines[3] == "                               BTU per minute? 123456789";
  })) << Dump();
  EXPECT_EQ(Show("#{cursor_x} #{cursor_y}"), "56 3");
  Keys("Enter");
  ASSERT_TRUE(WaitForText("Converted to HP is")) << Dump();
  EXPECT_NE(screen_[7].find("Converted to HP is 2909877 Horsepower"), std::string::npos) << Dump();
  Keys("Enter");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  QuitFromMenu();
}

// NO_COLOR: characters alone, not one colour sequence; the cursor mark still shows.
TEST_F(TerminalRun, NoColorDrawsWithoutColours) {
  Start("NO_COLOR=1 COLORTERM=truecolor");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  EXPECT_TRUE(Contains(screen_, "OPTIONS MENU")) << Dump();
  std::string all;
  for (const std::string& line : Capture(true)) all += line;
  EXPECT_EQ(all.find("38;"), std::string::npos) << all;
  EXPECT_EQ(all.find("48;"), std::string::npos) << all;
  EXPECT_EQ(Show("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 54 22");
  QuitFromMenu();
}

// A locale whose character set is not UTF-8: ASCII alone, the boxes drawn with +, - and |.
TEST_F(TerminalRun, NonUtf8LocaleDrawsInAscii) {
  Start("LC_ALL=C");
  ASSERT_TRUE(WaitForText(kPrompt)) << Dump();
  for (const std::string& line : screen_) {
    for (const char byte : line) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << Dump();
  }
  EXPECT_EQ(screen_[0].rfind("+-----", 0), 0u) << Dump();
  EXPECT_EQ(screen_[1].rfind("||  VER. 2.00", 0), 0u) << Dump();
  EXPECT_NE(screen_[6].find(" 1.) Convert BTU/hr to Watts"), std::string::npos) << Dump();
  QuitFromMenu();
}

}  // namespace
