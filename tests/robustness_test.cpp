// SPDX-License-Identifier: MIT
// Faults from outside the program: a signal during an entry, a standard output that cannot be
// written, standard input that ends in the middle of a line, and the window closed during an
// entry. Each run is the built program, started by hand so that the fault can hit it while it
// waits for a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/screen_reader.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

// X11 comes last: its macros (None, Bool, Status) break headers included after it.
#include <X11/Xlib.h>

namespace kryvon::testing {

// For the window test below: where its keys come from.
void PrintTo(Input input, std::ostream* os) {
  *os << (input == Input::Pipe ? "PipedKeys" : "KeysFromTheWindow");
}

}  // namespace kryvon::testing

namespace kryvon {
namespace {

using testing::Input;
using testing::Launch;
using testing::Output;
using testing::ReadText;
using testing::RunProgram;
using testing::Snapshots;

constexpr std::string_view kBlankDisplay =
    "\x1b[2J";  // every way of giving the display back blanks it
constexpr std::string_view kMenuPrompt = " 1 2 3 4 5 6 7 8 9 or 10? ";

// The program ends through its own way out: a status, not death by the signal.
void ExpectEndedNormally(const Launch& run) {
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_EQ(run.error_text().find("Sanitizer"), std::string::npos) << run.error_text();
}

struct SignalCase {
  const char* name;
  int signal;
  Input input;
  Output output;
  const char* display;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalDuringEntry : public ::testing::TestWithParam<SignalCase> {};

// Half a line typed at the menu prompt, then the signal: the program gives back the start-up
// display (the terminal it was started from, blank, in its own settings) and ends.
TEST_P(SignalDuringEntry, GivesBackTheStartupDisplayAndEnds) {
  const SignalCase& c = GetParam();
#ifdef KRYVON_EMULATED
  if (c.signal == SIGRTMAX)
    GTEST_SKIP() << "qemu-user keeps the highest real-time signal for itself";
#endif
  Launch run(c.input, c.output,
             {std::string("KRYVON_DISPLAY=") + c.display, "TERM=xterm-256color"});
  const termios& before = run.initial_settings();
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  ASSERT_TRUE(run.Type("12"));
  if (c.input == Input::Terminal) {
    termios during{};
    ASSERT_EQ(tcgetattr(run.terminal(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the terminal display reads raw keys";
  }
  run.Signal(c.signal);
  ASSERT_TRUE(run.WaitForExit()) << "still running after the signal";
  ExpectEndedNormally(run);
  EXPECT_NE(run.output_after_signal().find(kBlankDisplay), std::string::npos)
      << "the display is not blanked after the signal";
  EXPECT_EQ(ReadText(Snapshots(run.Snapshots()).Last(), 23, 29, 28),
            std::string(kMenuPrompt) + "12")
      << "the last picture is the menu with the half line, no report after it";

  termios after{};
  ASSERT_EQ(tcgetattr(run.terminal(), &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG))
      << "the terminal is left in the program's own mode";
  EXPECT_EQ(after.c_iflag & ICRNL, before.c_iflag & ICRNL);
  if (run.terminal() >= 0) {
    EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  }
  EXPECT_EQ(testing::BrokenSequences(run.output_text()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SignalDuringEntry,
    ::testing::Values(
        SignalCase{"SigtermPipedInput", SIGTERM, Input::Pipe, Output::Terminal, "none"},
        SignalCase{"SighupPipedInput", SIGHUP, Input::Pipe, Output::Terminal, "none"},
        SignalCase{"SigtermTerminalDisplay", SIGTERM, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SighupTerminalDisplay", SIGHUP, Input::Terminal, Output::Terminal, "terminal"},
        SignalCase{"SigquitTerminalDisplay", SIGQUIT, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"Sigusr1TerminalDisplay", SIGUSR1, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigalrmTerminalDisplay", SIGALRM, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigxcpuTerminalDisplay", SIGXCPU, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigvtalrmTerminalDisplay", SIGVTALRM, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigquitPipedInput", SIGQUIT, Input::Pipe, Output::Terminal, "none"},
        // Signals that the program has no use for end it as SIGTERM does.
        SignalCase{"Sigusr2TerminalDisplay", SIGUSR2, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigprofTerminalDisplay", SIGPROF, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigpwrTerminalDisplay", SIGPWR, Input::Terminal, Output::Terminal, "terminal"},
        SignalCase{"SigsysTerminalDisplay", SIGSYS, Input::Terminal, Output::Terminal, "terminal"},
        SignalCase{"SigtrapTerminalDisplay", SIGTRAP, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigstkfltTerminalDisplay", SIGSTKFLT, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigpollTerminalDisplay", SIGPOLL, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigrtminTerminalDisplay", SIGRTMIN, Input::Terminal, Output::Terminal,
                   "terminal"},
        SignalCase{"SigrtmaxPipedInput", SIGRTMAX, Input::Pipe, Output::Terminal, "none"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct OutputCase {
  const char* name;
  Output output;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// The transcript cannot be written; the program still runs to its end and keeps its snapshots.
TEST_P(UnwritableOutput, ProgramRunsToItsEnd) {
  Launch run(Input::Pipe, GetParam().output);
  ASSERT_TRUE(run.Type("3\r100\r\r10\r\r"));
  ASSERT_TRUE(run.WaitForExit()) << "the program did not end";
  ExpectEndedNormally(run);
  // Menu, value, continue prompt, menu, closing prompt, the end.
  Snapshots shots(run.Snapshots());
  shots.Next(2, 30, "Converting BTU/m to HP");
  shots.Next(8, 24, " Converted to HP is 2.357 Horsepower");
  shots.Next(23, 29, kMenuPrompt);
  shots.Next(20, 25, " press any key when finished? ");
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableOutput,
                         ::testing::Values(OutputCase{"Closed", Output::Closed},
                                           OutputCase{"ReaderGone", Output::BrokenPipe},
                                           OutputCase{"DeviceFull", Output::Full}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct MidLineCase {
  const char* name;
  const char* input;  // ends without the Enter of its last line
  int row, column;    // where the prompt and the partial line stand on the last picture
  const char* shown;  // the prompt, "? " and the partial line
};

void PrintTo(const MidLineCase& c, std::ostream* os) {
  *os << c.name;
}

class InputEndsMidLine : public ::testing::TestWithParam<MidLineCase> {};

// The partial line stays where it was typed; the report "Input past end of file" follows on the
// next row, and the program ends with status 0.
TEST_P(InputEndsMidLine, ReportsInputPastEndOfFile) {
  const MidLineCase& c = GetParam();
  const auto run = RunProgram(c.input);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  ASSERT_FALSE(run.snapshots.empty());
  const Snapshots shots(run.snapshots);
  const Page& last = shots.Last();
  const std::string_view shown = c.shown;
  EXPECT_EQ(ReadText(last, c.row, c.column, static_cast<int>(shown.size())), shown);
  const std::string report = ReadText(last, c.row + 1, 1, 62);
  EXPECT_EQ(report.substr(0, 53), "Input past end of file in module KRYVON2A at address ")
      << report;
  EXPECT_EQ(report[57], ':') << report;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InputEndsMidLine,
    ::testing::Values(
        // The report's new line from row 24 scrolls the menu up one row.
        MidLineCase{"MenuChoice", "1", 22, 29, " 1 2 3 4 5 6 7 8 9 or 10? 1"},
        MidLineCase{"Value", "3\r12", 4, 32, "BTU per minute? 12"},
        MidLineCase{"ContinuePrompt", "3\r100\rab", 20, 25, "<<press any key to continue>> ? ab"},
        MidLineCase{"ClosingPrompt", "10\rbye", 20, 25, " press any key when finished? bye"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct ShownText {
  int row, column;
  std::string text;
};

struct WrappedFieldCase {
  const char* name;
  std::string input;             // ends inside an entry whose field takes more than one row
  std::vector<ShownText> field;  // what the last picture shows of the prompt and the field
  int report_row;
};

void PrintTo(const WrappedFieldCase& c, std::ostream* os) {
  *os << c.name;
}

class InputEndsInAWrappedField : public ::testing::TestWithParam<WrappedFieldCase> {};

// The report starts on the row below the edit cursor, wherever in the field that stands, and the
// cursor's own row keeps what it shows.
TEST_P(InputEndsInAWrappedField, ReportsBelowTheCursorRow) {
  const WrappedFieldCase& c = GetParam();
  const auto run = RunProgram(c.input);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  ASSERT_FALSE(run.snapshots.empty());
  const Snapshots shots(run.snapshots);
  const Page& last = shots.Last();
  for (const ShownText& shown : c.field) {
    EXPECT_EQ(ReadText(last, shown.row, shown.column, static_cast<int>(shown.text.size())),
              shown.text)
        << "row " << shown.row;
  }
  EXPECT_EQ(ReadText(last, c.report_row, 1, 53),
            "Input past end of file in module KRYVON2A at address ");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InputEndsInAWrappedField,
    ::testing::Values(
        // Rows 23 and 24 at the menu prompt; the report's new lines scroll the menu up one row.
        WrappedFieldCase{
            "MenuPromptWraps",
            std::string("123456789012345678901234567890"),
            {{21, 29, " 1 2 3 4 5 6 7 8 9 or 10? 12345678901234567890123456"}, {22, 1, "7890"}},
            23},
        WrappedFieldCase{"ValuePromptWraps",
                         "5\r" + std::string(60, 'A'),
                         {{4, 26, "Tons of Refrigeration? " + std::string(32, 'A')},
                          {5, 1, std::string(28, 'A') + "  "}},
                         6},
        // 110 characters scroll the field up a row; Home puts the cursor on the prompt's row.
        WrappedFieldCase{"ScrolledFieldThenHome",
                         std::string(110, 'B') + "\x0b",
                         {{22, 29, " 1 2 3 4 5 6 7 8 9 or 10? " + std::string(26, 'B')},
                          {23, 63, std::string(18, 'B')},
                          {24, 1, "BBBB "}},
                         23}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Asks every top-level window called `title` to close, as a window manager's close button does.
int CloseWindows(const std::string& display_name, const char* title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int closed = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) == 0 || name == nullptr) continue;
      if (std::strcmp(name, title) == 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &event);
        ++closed;
      }
      XFree(name);
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return closed;
}

class WindowClosedDuringEntry : public ::testing::TestWithParam<Input> {};

// Keys from the window itself (standard input a terminal) or piped: closing the window while the
// menu waits ends the program, with the last picture taken and status 0.
TEST_P(WindowClosedDuringEntry, EndsTheProgram) {
  testing::XvfbServer server;
  const std::string why = server.Start("1024x768x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  Launch run(GetParam(), Output::Pipe, {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  ASSERT_TRUE(run.Type("12"));
  int closed = 0;
  testing::WaitUntil(20'000, 50, [&] {
    closed = CloseWindows(server.display(), "Kryvon Calculator");
    return closed != 0;
  });
  ASSERT_EQ(closed, 1) << "no window called Kryvon Calculator";
  ASSERT_TRUE(run.WaitForExit()) << "still running after the window was closed";
  ExpectEndedNormally(run);
  // Typed into the terminal, "12" reaches only the piped keys.
  EXPECT_EQ(ReadText(Snapshots(run.Snapshots()).Last(), 23, 29, 26), kMenuPrompt)
      << "the last picture is the menu, no report after it";
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowClosedDuringEntry,
                         ::testing::Values(Input::Terminal, Input::Pipe), [](const auto& tested) {
                           return tested.param == Input::Terminal ? "KeysFromTheWindow"
                                                                  : "PipedKeys";
                         });

struct ConsoleCase {
  const char* name;
  Input input;
  Output output;
  bool interactive;  // both are terminals: the report waits for a key
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakReport : public ::testing::TestWithParam<ConsoleCase> {};

// The pause text and the key wait come only when standard input and standard output are both
// terminals; with either of them piped the program ends at once after "*Break*".
TEST_P(BreakReport, WaitsForAKeyOnlyOnTheInteractiveConsole) {
  const ConsoleCase& c = GetParam();
  Launch run(c.input, c.output, {"TERM=xterm-256color"});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  ASSERT_TRUE(run.Type("12\x03"));
  if (c.interactive) {
    ASSERT_TRUE(run.WaitForSnapshots(2)) << "no key wait after the break: " << run.error_text();
    // Keys typed during the short pause before the wait are discarded.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(run.Type("x"));
  } else {
    run.CloseInput();
  }
  ASSERT_TRUE(run.WaitForExit()) << "still waiting after the break";
  ExpectEndedNormally(run);
  Snapshots shots(run.Snapshots());
  const std::string pause = "Hit any key to return to system";
  if (c.interactive) {
    const Page& waiting = shots.Next(24, 1, pause);  // the key wait, below the break
    EXPECT_EQ(ReadText(waiting, 23, 55, 9), "12*Break*");
  } else {
    EXPECT_EQ(ReadText(shots.Last(), 23, 55, 9), "12*Break*");
    EXPECT_NE(ReadText(shots.Last(), 24, 1, static_cast<int>(pause.size())), pause);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BreakReport,
    ::testing::Values(ConsoleCase{"BothTerminals", Input::Terminal, Output::Terminal, true},
                      ConsoleCase{"PipedInput", Input::Pipe, Output::Terminal, false},
                      ConsoleCase{"PipedOutput", Input::Terminal, Output::Pipe, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct BellCase {
  const char* name;
  const char* display;
  bool terminal_bell;  // the start-up terminal sounds the bell
};

void PrintTo(const BellCase& c, std::ostream* os) {
  *os << c.name;
}

class BellOnTheStartupTerminal : public ::testing::TestWithParam<BellCase> {};

// With a window the bell is the window's tone; without a picture, the start-up terminal's bell.
TEST_P(BellOnTheStartupTerminal, RingsOnlyWithoutAWindow) {
  const BellCase& c = GetParam();
  std::vector<std::string> environment = {std::string("KRYVON_DISPLAY=") + c.display,
                                          "SDL_AUDIODRIVER=dummy"};
  testing::XvfbServer server;
  if (std::string_view(c.display) == "window") {
    // Without Xvfb the test cannot run: under CI that is a failure.
    const std::string why = server.Start("1024x768x24");
    KRYVON_REQUIRE_TOOL(why.empty(), why);
    environment.push_back("DISPLAY=" + server.display());
  }
  Launch run(Input::Pipe, Output::Terminal, environment);
  ASSERT_TRUE(run.Type("\x07\x07"));  // Ctrl-G: a key that only sounds the bell
  run.CloseInput();
  ASSERT_TRUE(run.WaitForExit()) << "the program did not end";
  ExpectEndedNormally(run);
  EXPECT_EQ(run.output_text().find('\a') != std::string::npos, c.terminal_bell)
      << run.output_text();
}

INSTANTIATE_TEST_SUITE_P(Faults, BellOnTheStartupTerminal,
                         ::testing::Values(BellCase{"NoPicture", "none", true},
                                           BellCase{"Window", "window", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kryvon

namespace kryvon {
namespace {

// A bracketed paste whose end mark never comes: after a quiet second the keys count again, and a
// break ends a paste at once.
TEST(UnfinishedPaste, EndsAfterAQuietSecondOrAtABreak) {
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"});
  run.Type("\x1b[200~3");
  run.Watch(1500);
  run.Type("\r");
  ASSERT_TRUE(run.WaitForText(2, 30, "Converting BTU/m to HP")) << "Enter was swallowed";
  run.Type("\x1b[200~12");
  run.Watch(100);
  run.Signal(SIGINT);
  ASSERT_TRUE(run.WaitForText(4, 32, "BTU per minute? 12*Break*")) << "the break was swallowed";
  run.Watch(1500);  // keys typed during the pause after the pause text are dropped
  run.Type("x");
  ASSERT_TRUE(run.WaitForExit());
  ExpectEndedNormally(run);
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  EXPECT_EQ(testing::BrokenSequences(run.output_text()), "");
}

}  // namespace
}  // namespace kryvon

namespace kryvon {
namespace {

class WindowServerGone : public ::testing::TestWithParam<Input> {};

// The X server goes away while the menu waits: the program ends as when its window is closed,
// with the last picture, the transcript's last screen, status 0 and one line on standard error.
TEST_P(WindowServerGone, EndsAsAClosedWindowDoes) {
  testing::XvfbServer server;
  const std::string why = server.Start("1024x768x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  Launch run(GetParam(), Output::Pipe, {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  const std::string typed = GetParam() == Input::Pipe ? "12" : "";  // the window gets no keys
  if (!typed.empty()) run.Type(typed);
  run.Watch(200);
  server.Stop();
  ASSERT_TRUE(run.WaitForExit()) << "still running after the server went away";
  ExpectEndedNormally(run);
  EXPECT_EQ(run.Snapshots().size(), 2u) << "the menu, then the last picture before the end";
  const std::string& out = run.output_text();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\f\n") << "the transcript ends with a whole screen";
  EXPECT_NE(out.rfind("or 10? " + typed), std::string::npos) << "the last screen is the entry";
  EXPECT_EQ(std::count(run.error_text().begin(), run.error_text().end(), '\n'), 1)
      << run.error_text();
  EXPECT_NE(run.error_text().find("display has gone"), std::string::npos) << run.error_text();
  if (GetParam() == Input::Terminal) {
    EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowServerGone, ::testing::Values(Input::Terminal, Input::Pipe),
                         [](const auto& tested) {
                           return tested.param == Input::Terminal ? "KeysFromTheWindow"
                                                                  : "PipedKeys";
                         });

}  // namespace
}  // namespace kryvon

namespace kryvon {
namespace {

// Text pasted into the window with Shift+Insert: the pictures of control codes in it (their code
// page 437 bytes are 13, 12 and 9) stay out of the line, so the menu choice is the 3 alone.
TEST(WindowPaste, KeepsControlCodesOutOfTheLine) {
  testing::XvfbServer server;
  KRYVON_REQUIRE_TOOL(testing::ToolInstalled("xdotool") && testing::ToolInstalled("xclip"),
                      "xdotool and xclip are needed (tools/install-deps.sh test)");
  const std::string why = server.Start("1024x768x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  Launch run(Input::Terminal, Output::Pipe,
             {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  const std::string display = "DISPLAY=" + server.display() + " ";
  ASSERT_EQ(std::system(("printf '\\342\\231\\252\\342\\231\\200\\342\\227\\2133' | " + display +
                         "xclip -selection clipboard -i 2>/dev/null")
                            .c_str()),
            0);
  ASSERT_TRUE(server.TypeIntoWindow("Kryvon Calculator", {"key shift+Insert", "key Return"}));
  EXPECT_TRUE(run.WaitForText(2, 30, "Converting BTU/m to HP"))
      << "the pasted line is not the choice 3";
}

}  // namespace
}  // namespace kryvon

namespace kryvon {
namespace {

// Menu choices that are no choice: the menu is drawn again for each, a screen of transcript each.
std::string ManyWrongChoices(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "11\r";
  return keys;
}

class StalledReader : public ::testing::TestWithParam<int> {};

// The transcript's reader stops reading: once the pipe is full the program waits in its write,
// and a request to end (or a break) is still answered: giving up the write is no failure to
// report.
TEST_P(StalledReader, DoesNotHoldUpTheEnd) {
  Launch run(Input::Pipe, Output::Stalled);
  run.Type(ManyWrongChoices(400));
  ASSERT_TRUE(run.WaitForSnapshots(2)) << run.error_text();
  std::size_t pictures = 0;
  for (int look = 0; look < 100 && run.Snapshots().size() != pictures; ++look) {
    pictures = run.Snapshots().size();
    run.Watch(300);
  }
  ASSERT_LT(pictures, 401u) << "the program does not wait in its write";
  run.Signal(GetParam());
  ASSERT_TRUE(run.WaitForExit()) << "a stalled reader holds up the end";
  ExpectEndedNormally(run);
  // The picture of the entry whose transcript write was stuck, and the last before the end.
  if (GetParam() == SIGTERM) {
    EXPECT_EQ(run.Snapshots().size(), pictures + 2);
  }
  EXPECT_EQ(run.error_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, StalledReader, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& tested) {
                           return std::string(sigabbrev_np(tested.param));
                         });

// Whether the process has ended (a zombie, or gone), without reading what it wrote.
bool EndsUnread(pid_t pid, int patience_ms) {
  for (int waited_ms = 0; waited_ms <= patience_ms; waited_ms += 20) {
    const std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t state = stat.rfind(')');
    if (state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class StalledTerminal : public ::testing::TestWithParam<int> {};

// The terminal display's terminal is not read: redraws fill it until the program waits in its
// write. A request to end then ends the program with nobody reading, the terminal's modes given
// back.
TEST_P(StalledTerminal, EndsWithoutBeingRead) {
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  run.Watch(200);
  for (int redraw = 0; redraw < 400; ++redraw) {
    kill(run.pid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(run.pid(), GetParam()), 0);
  EXPECT_TRUE(EndsUnread(run.pid(), 5000)) << "the program waits for its terminal to be read";
  ASSERT_TRUE(run.WaitForExit());
  ExpectEndedNormally(run);
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
}

INSTANTIATE_TEST_SUITE_P(Faults, StalledTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& tested) {
                           return std::string(sigabbrev_np(tested.param));
                         });

// A second request to end that comes while the first is under way ends the process at once, by
// that signal, with the terminal given back: a logout sends SIGHUP and SIGTERM together, and the
// end that the first began may wait on what is going away.
TEST(SecondRequestToEnd, EndsTheProcessAtOnce) {
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  // Both wait while the process is stopped, and come one after the other at the resume.
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(run.pid(), SIGHUP);
  kill(run.pid(), SIGTERM);
  kill(run.pid(), SIGCONT);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_TRUE(run.term_signal() == SIGHUP || run.term_signal() == SIGTERM)
      << "ended by signal " << run.term_signal() << " " << run.error_text();
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  EXPECT_NE(run.output_text().rfind(kBlankDisplay), std::string::npos);
}

class Fault : public ::testing::TestWithParam<int> {};

// A fault gives the terminal back, then takes its course: the process dies by the signal (or a
// sanitizer reports it and ends the process).
TEST_P(Fault, GivesTheTerminalBackAndDiesByIt) {
  testing::LaunchOptions options;
  options.limits = {{RLIMIT_CORE, 0}};
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"},
             {}, options);
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  run.Signal(GetParam());
  ASSERT_TRUE(run.WaitForExit());
#ifdef KRYVON_SANITIZED
  EXPECT_TRUE(run.term_signal() == GetParam() || run.exit_status() != std::optional<int>(0));
#else
  EXPECT_EQ(run.term_signal(), GetParam()) << run.error_text();
#endif
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  EXPECT_NE(run.output_after_signal().find(kBlankDisplay), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, Fault, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const auto& tested) {
                           return std::string(sigabbrev_np(tested.param));
                         });

// Inherited ignores of SIGHUP and SIGINT (nohup, a background job) are kept: neither ends the
// program, which then runs to its own end.
TEST(InheritedIgnore, KeepsHangupAndInterruptIgnored) {
  testing::LaunchOptions options;
  options.ignored_signals = {SIGHUP, SIGINT};
  Launch run(Input::Pipe, Output::Pipe, {}, {}, options);
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  run.Signal(SIGHUP);
  run.Signal(SIGINT);
  run.Watch(300);
  EXPECT_EQ(run.Snapshots().size(), 1u) << "an ignored signal ended the entry";
  run.Type("10\r\r");
  ASSERT_TRUE(run.WaitForExit());
  ExpectEndedNormally(run);
  EXPECT_EQ(run.Snapshots().size(), 3u) << "the menu, the closing prompt, the end";
}

// Too few descriptors for the wake-up pipe (ulimit -n 4): a signal is still answered at once, not
// at the next input byte.
TEST(NoWakeDescriptor, SignalsAreStillAnswered) {
#ifdef KRYVON_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime checks memory through a pipe of its own: it needs more "
                  "descriptors than the limit leaves";
#endif
#ifdef KRYVON_EMULATED
  GTEST_SKIP() << "qemu-user needs more descriptors of its own than the limit leaves";
#endif
  testing::LaunchOptions options;
  options.limits = {{RLIMIT_NOFILE, 4}};
  Launch run(Input::Pipe, Output::Pipe, {}, {}, options);
  run.Type("12");
  for (int wait = 0; wait < 100 && run.output_text().find("\f\n") == std::string::npos; ++wait)
    run.Watch(20);
  ASSERT_NE(run.output_text().find("\f\n"), std::string::npos) << "the menu never waited";
  run.Signal(SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.WaitForExit()) << "the signal waits for an input byte";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
  ExpectEndedNormally(run);
  EXPECT_NE(run.output_text().rfind("or 10? 12"), std::string::npos) << "the last screen";
}

// Suspensions, resumes and resizes by the hundred while the terminal display draws: every byte
// sequence the terminal receives is whole, a give-back is followed by nothing but a take-over, and
// a take-over by nothing but a new frame.
TEST(SignalStorm, NeverCutsAFrame) {
  Launch run(Input::Terminal, Output::Terminal, {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << run.error_text();
  for (int round = 0; round < 150; ++round) {
    if (round % 10 == 0) run.Type("3\r1\r\r");  // a calculation, then the menu again
    // A resume discards a suspension still pending: each gets a moment of its own.
    kill(run.pid(), SIGWINCH);
    kill(run.pid(), SIGTSTP);
    run.Watch(3);
    kill(run.pid(), SIGCONT);
    kill(run.pid(), SIGWINCH);
    run.Watch(3);
  }
  kill(run.pid(), SIGCONT);
  run.Watch(300);
  run.Type("10\r\r");
  ASSERT_TRUE(run.WaitForExit()) << "still running after the storm";
  ExpectEndedNormally(run);
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  const std::string& out = run.output_text();
  EXPECT_EQ(testing::BrokenSequences(out), "");
  const std::string give_back = "\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[2J\x1b[H";
  const std::string take_over = "\x1b[?25l\x1b[?7l\x1b[?2004h";
  int suspensions = 0;
  for (auto at = out.find(give_back); at != std::string::npos; at = out.find(give_back, at + 1)) {
    const std::string after = out.substr(at + give_back.size(), take_over.size());
    EXPECT_TRUE(after.empty() || after == take_over) << "after a give-back at " << at;
    ++suspensions;
  }
  EXPECT_GT(suspensions, 10) << "the storm suspended the program";
  for (auto at = out.find(take_over); at != std::string::npos; at = out.find(take_over, at + 1)) {
    const std::string_view after = std::string_view(out).substr(at + take_over.size());
    EXPECT_TRUE(after.empty() || after.starts_with("\x1b[?25l") || after.starts_with("\a") ||
                after.starts_with(give_back))
        << "after a take-over at " << at;
  }
}

}  // namespace
}  // namespace kryvon
