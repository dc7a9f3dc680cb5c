// SPDX-License-Identifier: MIT
// The rules that turn how the program was started into its set-up, one named case per rule.
#include "app/setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kryvon {
namespace {

// A person at a terminal, TERM known, UTF-8, no window tried.
Environment AtATerminal() {
  // The base of every case. Fields not set here keep the defaults of Environment, so a change to
  // those defaults can change what many rows test.
  Environment environment;
  environment.input = StreamKind::Terminal;
  environment.output = StreamKind::Terminal;
  environment.term = "xterm-256color";
  environment.term_known = true;
  return environment;
}

// Like the other helpers, it takes the environment by value and returns the changed copy, so calls
// can be nested and no row affects another. It records only the result of the window; window_tried
// is left to the test, which needs both states.
Environment WithWindow(Environment environment, std::string driver = "x11") {
  environment.window_opened = true;
  environment.video_driver = std::move(driver);
  return environment;
}

// Replaces both stream kinds at once, input first. Rows apply it to AtATerminal(), so the terminal
// name and locale stay usable and only the streams differ.
Environment Streams(Environment environment, StreamKind input, StreamKind output) {
  environment.input = input;
  environment.output = output;
  return environment;
}

// The text decides, not merely its presence: a value with "comint" leads to lines, while one with
// "term:" still gets the full picture.
Environment Emacs(Environment environment, std::string inside_emacs) {
  environment.inside_emacs = std::move(inside_emacs);
  return environment;
}

// Input and output are both terminals, but not the same one. The line display needs one shared
// terminal, so this rules it out.
Environment NotSame(Environment environment) {
  environment.same_terminal = false;
  return environment;
}

// Puts the error stream on the terminal too, where the picture would cover a notice. The row that
// uses it expects the notice to be given again.
Environment ErrorsOnTheTerminal(Environment environment) {
  environment.errors_on_terminal = true;
  return environment;
}

// Holds the value of KRYVON_DISPLAY, as the notices show. A value outside the known ones is
// refused, even at a working terminal.
Environment Set(Environment environment, std::string display_setting) {
  environment.display_setting = std::move(display_setting);
  return environment;
}

// Holds the value of KRYVON_CELLS. A known value outweighs the form that the locale or the
// terminal name would give.
Environment Cells(Environment environment, std::string setting) {
  environment.cells_setting = std::move(setting);
  return environment;
}

// One row of the table: a start situation, whether it first leads to a window attempt, and the
// final answer. The environment already carries the outcome of that attempt, so one row serves
// both calls of ChooseSetup.
struct Rule {
  const char* name;
  Environment environment;  // with what came of the window, when one is tried
  bool window_wanted;       // the first choice asks for a window
  // When this holds a refusal, only the refusal status and the notice are compared.
  Setup expected;
  // Left out, it is the empty string and demands silence, so a row that expects a notice must name
  // a part of it.
  const char* notice_part = "";  // the notice holds this; an empty part: no notice at all
};

// Without this GoogleTest would print the row as raw bytes. It is found through the namespace of
// Rule.
void PrintTo(const Rule& rule, std::ostream* os) {
  *os << rule.name;
}

// The other fields stay at their defaults, which does no harm because the test returns before
// comparing them.
Setup Refused(int status) {
  Setup setup;
  setup.refusal = status;
  return setup;
}

// The expected answer for a program that does start. Cell form and colour stay at the defaults of
// Setup and are still compared, so a row that expects other values must wrap this in Look.
Setup Shown(Display display, KeysFrom keys, bool transcript, bool interactive,
            bool blank_terminal = false) {
  Setup setup;
  setup.display = display;
  setup.keys = keys;
  setup.transcript = transcript;
  setup.interactive = interactive;
  setup.blank_terminal = blank_terminal;
  return setup;
}

// Wraps an expected answer for a notice that must be repeated at the end.
Setup SaidAgain(Setup setup) {
  setup.notice_again = true;
  return setup;
}

// Sets the cell form and the colour choice, which Shown does not take.
Setup Look(Setup setup, CellForm cells, bool colour) {
  setup.cells = cells;
  setup.colour = colour;
  return setup;
}

// Takes two independent switches: the locale affects the cell form, no_color affects only the
// colours.
Environment Locale(Environment environment, bool utf8, bool no_color) {
  environment.utf8_locale = utf8;
  environment.no_color = no_color;
  return environment;
}

// The name and whether it is known are separate because they lead to lines in different ways:
// "dumb" is known and still gets lines, while "frobterm" gets them for being unknown.
Environment Term(Environment environment, std::string term, bool known) {
  environment.term = std::move(term);
  environment.term_known = known;
  return environment;
}

// This is the driver that was asked for, while WithWindow sets the one in use. An offscreen window
// counts as a real window only when the offscreen driver was asked for by name.
Environment Driver(Environment environment, std::string setting) {
  environment.video_driver_setting = std::move(setting);
  return environment;
}

// Sets the reason alone and leaves the second member at its default. At a terminal such a failure
// passes without a notice; WindowFault is the variant that is reported there.
Environment NoWindow(Environment environment, std::string error) {
  environment.window_error.reason = std::move(error);
  return environment;
}

// The window failed in a way worth a word whatever the program does next.
Environment WindowFault(Environment environment, std::string error) {
  // The true is what makes the failure reportable even when the terminal can take over.
  environment.window_error = {std::move(error), true};
  return environment;
}

using K = StreamKind;
// Each row gives name, environment, window wanted, expected answer and notice part. The arguments
// of Shown are display, keys, transcript, interactive and blank terminal. Take a regular file as
// input and a terminal as output: no window is wanted, keys come from standard input, there is no
// picture or transcript, and the terminal is blanked. In these rows a transcript is expected just
// where the output is a pipe or a regular file and the start is not refused; a socket, a null
// device or a terminal gets none.
const Rule kRules[] = {
    {"UnknownDisplaySettingIsRefused", Set(AtATerminal(), "fancy"), false, Refused(2),
     "KRYVON_DISPLAY=fancy is not known"},
    {"DesktopLauncherNullInputSocketOutputUsesTheWindowAlone",
     WithWindow(Streams(AtATerminal(), K::CharacterDevice, K::Socket)), true,
     Shown(Display::Window, KeysFrom::Window, false, true)},
    {"DesktopLauncherClosedInputClosedOutputUsesTheWindowAlone",
     WithWindow(Streams(AtATerminal(), K::Closed, K::Closed)), true,
     Shown(Display::Window, KeysFrom::Window, false, true)},
    {"NullInputWithoutAWindowHasNoKeys",
     NoWindow(Streams(AtATerminal(), K::CharacterDevice, K::Terminal), "neither DISPLAY nor"), true,
     Refused(2),
     "standard input is a device that is not a terminal and there is no window (neither DISPLAY "
     "nor"},
    {"NullInputWithoutAModuleSaysWhichModule",
     WindowFault(Streams(AtATerminal(), K::CharacterDevice, K::Socket),
                 "no window module at /opt/bin/kryvon-window.so"),
     true, Refused(2), "there is no window (no window module at /opt/bin/kryvon-window.so)"},
    {"WindowFaultInATerminalIsReported",
     WindowFault(AtATerminal(), "the display DISPLAY=:9 did not answer within 5 s"), true,
     Shown(Display::Terminal, KeysFrom::Terminal, false, true),
     "no window (the display DISPLAY=:9 did not answer within 5 s); running in the terminal"},
    {"WindowFaultIsSaidAgainAtTheEndWhereThePictureCoversIt",
     ErrorsOnTheTerminal(
         WindowFault(AtATerminal(), "the display DISPLAY=:9 did not answer within 5 s")),
     true, SaidAgain(Shown(Display::Terminal, KeysFrom::Terminal, false, true)),
     "no window (the display DISPLAY=:9 did not answer within 5 s); running in the terminal"},
    {"WindowFaultWithoutATerminalIsInTheNotice",
     WindowFault(Streams(AtATerminal(), K::Terminal, K::Pipe), "the window module /x is refused"),
     true, Shown(Display::None, KeysFrom::Terminal, true, false),
     "no graphical display (the window module /x is refused)"},
    {"StaleDisplayOffscreenWindowFallsBackToTheTerminal", WithWindow(AtATerminal(), "offscreen"),
     true, Shown(Display::Terminal, KeysFrom::Terminal, false, true)},
    {"StaleDisplayDummyWindowWithoutTerminalRunsWithoutPicture",
     WithWindow(Streams(AtATerminal(), K::Terminal, K::Pipe), "dummy"), true,
     Shown(Display::None, KeysFrom::Terminal, true, false), "dummy video driver"},
    {"StaleDisplayOfARequestedWindowIsRefused",
     Set(WithWindow(AtATerminal(), "offscreen"), "window"), true, Refused(2),
     "cannot open a window (KRYVON_DISPLAY=window): only the offscreen video driver"},
    {"InvisibleDriverNamedBySdlVideoDriverIsAWindow",
     Driver(WithWindow(AtATerminal(), "offscreen"), "offscreen"), true,
     Shown(Display::Window, KeysFrom::Window, false, true)},
    {"PipedInputWithADisplayOpensNoWindow", Streams(AtATerminal(), K::Pipe, K::Pipe), false,
     Shown(Display::None, KeysFrom::StandardInput, true, false)},
    {"PipedInputFromAFileIntoTheTerminalBlanksIt",
     Streams(AtATerminal(), K::RegularFile, K::Terminal), false,
     Shown(Display::None, KeysFrom::StandardInput, false, false, true)},
    {"PipedInputFromASocketIntoNullWritesNothing",
     Streams(AtATerminal(), K::Socket, K::CharacterDevice), false,
     Shown(Display::None, KeysFrom::StandardInput, false, false)},
    {"PipedInputShowsTheWindowOnRequest",
     Set(WithWindow(Streams(AtATerminal(), K::Pipe, K::RegularFile)), "window"), true,
     Shown(Display::Window, KeysFrom::StandardInput, true, false)},
    {"WindowFromAShellLeavesTheTerminalAlone", WithWindow(AtATerminal(), "wayland"), true,
     Shown(Display::Window, KeysFrom::Window, false, true)},
    {"WindowKeysWithOutputToAFileStayInteractive",
     WithWindow(Streams(AtATerminal(), K::Terminal, K::RegularFile)), true,
     Shown(Display::Window, KeysFrom::Window, true, true)},
    {"TeeInATerminalReadsTheTerminalAndWritesTheTranscript",
     NoWindow(Streams(AtATerminal(), K::Terminal, K::Pipe), "neither DISPLAY nor"), true,
     Shown(Display::None, KeysFrom::Terminal, true, false),
     "running without a picture (KRYVON_DISPLAY=none)"},
    {"TerminalKeysAndTerminalPictureAreInteractive", NoWindow(AtATerminal(), "neither DISPLAY nor"),
     true, Shown(Display::Terminal, KeysFrom::Terminal, false, true)},
    {"TerminalSettingOpensNoWindow", Set(AtATerminal(), "terminal"), false,
     Shown(Display::Terminal, KeysFrom::Terminal, false, true)},
    {"NoneSettingInATerminalStaysInteractive", Set(AtATerminal(), "none"), false,
     Shown(Display::None, KeysFrom::Terminal, false, true, true)},
    {"DumbTerminalGetsLines", Term(AtATerminal(), "dumb", true), true,
     Look(Shown(Display::Lines, KeysFrom::Lines, false, true), CellForm::Blank, true)},
    {"UnknownTerminalGetsLines", Term(AtATerminal(), "frobterm", false), true,
     Look(Shown(Display::Lines, KeysFrom::Lines, false, true), CellForm::Blank, true)},
    {"UnsetTermGetsLines", Term(AtATerminal(), "", false), true,
     Look(Shown(Display::Lines, KeysFrom::Lines, false, true), CellForm::Blank, true)},
    {"EmacsShellBufferGetsLines", Emacs(AtATerminal(), "29.1,comint"), true,
     Look(Shown(Display::Lines, KeysFrom::Lines, false, true), CellForm::Blank, true)},
    {"EmacsTerminalEmulatorGetsThePicture", Emacs(AtATerminal(), "29.1,term:0.96"), true,
     Shown(Display::Terminal, KeysFrom::Terminal, false, true)},
    {"LinesKeepTheCellsSetting", Cells(Term(AtATerminal(), "dumb", true), "ascii"), true,
     Look(Shown(Display::Lines, KeysFrom::Lines, false, true), CellForm::Ascii, true)},
    {"TwoTerminalsGetNoLines", NotSame(Term(AtATerminal(), "dumb", true)), true,
     Shown(Display::None, KeysFrom::Terminal, false, true), "TERM=dumb takes no escape"},
    {"LinesSettingWithoutATerminalIsRefused",
     Set(Streams(AtATerminal(), K::Pipe, K::Terminal), "lines"), false, Refused(2),
     "not the same terminal"},
    {"TerminalSettingWithADumbTerminalIsRefused",
     Set(Term(AtATerminal(), "dumb", true), "terminal"), false, Refused(2),
     "cannot use the terminal: TERM=dumb"},
    {"TerminalSettingWithoutTerminalsIsRefused",
     Set(Streams(AtATerminal(), K::Terminal, K::Pipe), "terminal"), false, Refused(2),
     "not both terminals"},
    {"NonUtf8LocaleGetsAscii", Locale(AtATerminal(), false, false), true,
     Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Ascii, true)},
    {"NoColorDropsTheColours", Locale(AtATerminal(), true, true), true,
     Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Braille, false)},
    {"CellsSettingOutweighsTheLocale", Cells(Locale(AtATerminal(), false, false), "blank"), true,
     Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Blank, true)},
    {"LinuxConsoleGetsBoxDrawing", Term(AtATerminal(), "linux", true), true,
     Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Box, true)},
    {"LinuxConsoleKeepsTheCellsSetting", Cells(Term(AtATerminal(), "linux", true), "braille"), true,
     Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Braille, true)},
    {"LinuxConsoleWithoutUtf8GetsAscii", Locale(Term(AtATerminal(), "linux", true), false, false),
     true, Look(Shown(Display::Terminal, KeysFrom::Terminal, false, true), CellForm::Ascii, true)},
    {"UnknownCellsSettingIsRefusedBeforeAnyWindow", Cells(AtATerminal(), "dots"), false, Refused(2),
     "KRYVON_CELLS=dots is not known"},
};

class SetupRules : public ::testing::TestWithParam<Rule> {};

// Plays the start in its two steps: a choice before any window is tried and, if that asks for one,
// a second choice that knows the outcome. Only the last answer is compared with the expected
// set-up.
TEST_P(SetupRules, GiveTheSetup) {
  const Rule& rule = GetParam();
  // A copy, since the parameter is const. The window's outcome is already in it, so clearing
  // window_tried is what makes this the first step.
  Environment before_window = rule.environment;
  before_window.window_tried = false;
  // The type is qualified because the base class testing::Test has a member named Setup, which
  // hides the type inside a test body.
  kryvon::Setup setup = ChooseSetup(before_window);
  // Checked before the second call, which replaces this answer. It catches a window opened for
  // piped input as well as one that is never tried.
  EXPECT_EQ(setup.try_window, rule.window_wanted);
  if (setup.try_window) {
    Environment after_window = rule.environment;
    after_window.window_tried = true;
    setup = ChooseSetup(after_window);
    // One attempt must settle the matter. A second request would leave the caller without a final
    // answer.
    EXPECT_FALSE(setup.try_window);
  }
  const kryvon::Setup& expected = rule.expected;
  // The notice is added to the failure text because it tells why the start was refused or changed.
  EXPECT_EQ(setup.refusal, expected.refusal) << setup.notice;
  // Silence is a rule of its own: a row without a notice part fails on any text at all, so
  // needless messages are caught.
  if (rule.notice_part[0] == '\0') {
    EXPECT_EQ(setup.notice, "");
  } else {
    // Only a part is searched for, so the wording around it may change without touching the table.
    EXPECT_NE(setup.notice.find(rule.notice_part), std::string::npos) << setup.notice;
  }
  // After a refusal the program does not run, so display, keys and the rest have no expected
  // value.
  if (expected.refusal) return;
  EXPECT_EQ(setup.display, expected.display);
  EXPECT_EQ(setup.keys, expected.keys);
  EXPECT_EQ(setup.transcript, expected.transcript);
  EXPECT_EQ(setup.interactive, expected.interactive);
  EXPECT_EQ(setup.blank_terminal, expected.blank_terminal);
  EXPECT_EQ(setup.notice_again, expected.notice_again);
  // Compared for every row that starts, including rows that never mention cells, which then expect
  // the default.
  EXPECT_EQ(setup.cells, expected.cells);
  EXPECT_EQ(setup.colour, expected.colour);
}

// Makes one test per row, named after it, so names in the table must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Start, SetupRules, ::testing::ValuesIn(kRules),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A copy of the window's screen goes into work orders and mails: blank where box lines and circles
// are, whatever the locale, unless KRYVON_CELLS asks for a form.
TEST(WindowCopies, AreBlankUnlessTheCellsSettingSaysOtherwise) {
  // The two empty settings differ only in the locale and must give the same form. The "box" row
  // shows that an explicit form is kept even outside UTF-8.
  const struct {
    const char* setting;
    bool utf8;
    CellForm cells;
  } cases[] = {
      {"", true, CellForm::Blank},          {"", false, CellForm::Blank},
      {"braille", true, CellForm::Braille}, {"ascii", true, CellForm::Ascii},
      {"box", false, CellForm::Box},        {"blank", true, CellForm::Blank},
  };
  for (const auto& c : cases) {
    // All cases run in one test, so this adds the setting and the locale to any failure message.
    SCOPED_TRACE(std::string("KRYVON_CELLS=") + c.setting + (c.utf8 ? " in UTF-8" : ""));
    // Calls ChooseSetup once, without a window outcome: the answer that asks for the window must
    // already carry the cell form.
    const kryvon::Setup setup = ChooseSetup(Cells(Locale(AtATerminal(), c.utf8, false), c.setting));
    // Stops the test if no window is asked for, because the cell form would then belong to another
    // display and follow other rules.
    ASSERT_TRUE(setup.try_window);
    EXPECT_EQ(setup.cells, c.cells);
  }
}

}  // namespace
}  // namespace kryvon
