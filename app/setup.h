// SPDX-License-Identifier: MIT
// How the program was started decides how it runs: which presentation shows the screen, where the
// keys come from, whether a transcript goes to standard output, whether a report waits for a key.
// The choice is a pure function of what the program found at its start, so that every rule can
// be tried without starting anything. A window is the one thing that must be tried to be known:
// the first choice may ask for it, and the choice is then made again with what came of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/stream_kind.h"
#include "platform/text/cell_form.h"
#include "platform/window/window.h"

namespace kryvon {

struct Environment {
  std::string display_setting;  // KRYVON_DISPLAY, empty when not set
  std::string cells_setting;    // KRYVON_CELLS, empty when not set
  StreamKind input = StreamKind::Terminal;
  StreamKind output = StreamKind::Terminal;
  std::string term;                  // TERM, empty when not set
  bool term_known = false;           // the terminal description database has TERM
  bool same_terminal = true;         // standard input and output are the same terminal
  bool errors_on_terminal = false;   // standard error is the terminal on standard output
  std::string inside_emacs;          // INSIDE_EMACS, empty when not set
  bool utf8_locale = true;           // the locale's character set is UTF-8
  bool no_color = false;             // NO_COLOR is set, to any value
  std::string video_driver_setting;  // SDL_VIDEODRIVER, empty when not set
  // Once a window was tried: the video driver it opened on, or why it did not open.
  bool window_tried = false;
  bool window_opened = false;
  std::string video_driver;
  WindowFailure window_error;
};

// Lines: the screen as lines of text, on a terminal that cannot place a cursor.
enum class Display : std::uint8_t { Window, Terminal, Lines, None };
// Lines: the terminal in its own line mode, a line for each entry.
enum class KeysFrom : std::uint8_t { Window, Terminal, Lines, StandardInput };

struct Setup {
  // Open a window (its copies of the screen in `cells`), then choose again.
  bool try_window = false;
  Display display = Display::None;
  KeysFrom keys = KeysFrom::StandardInput;
  bool transcript = false;   // the screen as text on standard output
  bool interactive = false;  // a report and a break wait for a key
  // Without a picture of its own, the terminal on standard output stands for the start-up text
  // display: blanked when the program clears it and at the end.
  bool blank_terminal = false;
  CellForm cells = CellForm::Braille;  // of the terminal, the transcript and the window's copies
  bool colour = true;                  // of the terminal presentation
  std::string notice;                  // for standard error, a line without "kryvon: "
  bool notice_again = false;   // said again at the end: the terminal's picture draws over it
  std::optional<int> refusal;  // the exit status when the program must not run
};

Setup ChooseSetup(const Environment& environment);

}  // namespace kryvon
