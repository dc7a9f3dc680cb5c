// SPDX-License-Identifier: MIT
#include "app/setup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "app/command_line.h"

namespace kryvon {
namespace {

bool Piped(StreamKind kind) {
  return kind == StreamKind::RegularFile || kind == StreamKind::Pipe || kind == StreamKind::Socket;
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Drivers that put the window in front of a person. The others (offscreen, dummy, evdev) draw
// nowhere to be seen; SDL falls back on them when the named display is gone.
bool ShowsToAPerson(std::string_view driver) {
  static constexpr std::array<std::string_view, 7> kVisible = {
      "x11", "wayland", "kmsdrm", "vivante", "rpi", "directfb", "windows"};
  return std::any_of(kVisible.begin(), kVisible.end(),
                     [driver](std::string_view visible) { return SameName(visible, driver); });
}

bool WindowWanted(const Environment& environment) {
  const std::string& setting = environment.display_setting;
  return setting == "window" || (setting.empty() && !Piped(environment.input));
}

// Empty when there is a window to show; else why not.
std::string WindowMissing(const Environment& environment) {
  if (!environment.window_opened) {
    const std::string& reason = environment.window_error.reason;
    return reason.empty() ? "no window was opened" : reason;
  }
  if (ShowsToAPerson(environment.video_driver) ||
      SameName(environment.video_driver, environment.video_driver_setting)) {
    return "";
  }
  return "only the " + environment.video_driver + " video driver answered, which shows nothing";
}

// Empty when the terminal takes escape sequences; else why not.
std::string EscapesRefused(const Environment& environment) {
  if (environment.term.empty()) return "TERM is not set";
  if (environment.term == "dumb") return "TERM=dumb takes no escape sequences";
  if (environment.inside_emacs.find("comint") != std::string::npos)
    return "an Emacs shell buffer (INSIDE_EMACS) places no cursor";
  if (!environment.term_known) return "TERM=" + environment.term + " is not a known terminal";
  return "";
}

// Empty when the terminal presentation can run; else why not.
std::string TerminalMissing(const Environment& environment) {
  if (environment.input != StreamKind::Terminal || environment.output != StreamKind::Terminal)
    return "standard input and standard output are not both terminals";
  return EscapesRefused(environment);
}

// Empty when a person is at a terminal, as the line presentation needs; else why not.
std::string LinesMissing(const Environment& environment) {
  if (environment.input != StreamKind::Terminal || environment.output != StreamKind::Terminal ||
      !environment.same_terminal)
    return "standard input and standard output are not the same terminal";
  return "";
}

}  // namespace

Setup ChooseSetup(const Environment& environment) {
  Setup setup;
  const std::string& setting = environment.display_setting;
  auto refuse = [&setup](std::string reason) {
    setup.notice = std::move(reason);
    setup.refusal = kUsageStatus;
    return setup;
  };
  if (!setting.empty() && setting != "window" && setting != "terminal" && setting != "lines" &&
      setting != "none")
    return refuse("KRYVON_DISPLAY=" + setting +
                  " is not known; use window, terminal, lines or none");
  if (environment.cells_setting.empty()) {
    setup.cells = environment.utf8_locale ? CellForm::Braille : CellForm::Ascii;
  } else if (const auto named = CellFormNamed(environment.cells_setting)) {
    setup.cells = *named;
  } else {
    return refuse("KRYVON_CELLS=" + environment.cells_setting +
                  " is not known; use braille, ascii, box or blank");
  }
  setup.colour = !environment.no_color;
  if (WindowWanted(environment) && !environment.window_tried) {
    setup.try_window = true;
    // A copy of the window's screen is pasted into other texts: without the frames, unless asked.
    if (environment.cells_setting.empty()) setup.cells = CellForm::Blank;
    return setup;
  }

  const std::string no_window = WindowMissing(environment);
  const std::string no_terminal = TerminalMissing(environment);
  if (setting == "window") {
    if (!no_window.empty())
      return refuse("cannot open a window (KRYVON_DISPLAY=window): " + no_window);
    setup.display = Display::Window;
  } else if (setting == "terminal") {
    if (!no_terminal.empty()) return refuse("cannot use the terminal: " + no_terminal);
    setup.display = Display::Terminal;
  } else if (setting == "lines") {
    if (const std::string no_lines = LinesMissing(environment); !no_lines.empty())
      return refuse("cannot write lines to the terminal: " + no_lines);
    setup.display = Display::Lines;
  } else if (setting.empty()) {
    if (WindowWanted(environment) && no_window.empty()) {
      setup.display = Display::Window;
    } else if (no_terminal.empty()) {
      setup.display = Display::Terminal;
      // A display that is simply not there goes unsaid; a broken or refused module, or a display
      // that kept the program waiting, does not.
      if (environment.window_error.fault) {
        setup.notice = "no window (" + no_window + "); running in the terminal";
        setup.notice_again = environment.errors_on_terminal;
      }
    } else if (LinesMissing(environment).empty()) {
      // A person at a terminal that cannot place a cursor.
      setup.display = Display::Lines;
    } else if (!Piped(environment.input)) {
      // A person started it and gets no picture: say why.
      setup.notice = "no graphical display (" + no_window + ") and no terminal display (" +
                     no_terminal + "); running without a picture (KRYVON_DISPLAY=none)";
    }
  }

  // The Linux console's fonts have no braille, but all the box-drawing characters.
  if (setup.display == Display::Terminal && environment.cells_setting.empty() &&
      environment.utf8_locale && environment.term == "linux")
    setup.cells = CellForm::Box;
  // The line presentation's texts are best without the box lines.
  if (setup.display == Display::Lines && environment.cells_setting.empty())
    setup.cells = CellForm::Blank;
  if (Piped(environment.input)) {
    setup.keys = KeysFrom::StandardInput;
  } else if (setup.display == Display::Lines) {
    setup.keys = KeysFrom::Lines;
  } else if (setup.display == Display::Window) {
    setup.keys = KeysFrom::Window;
  } else if (environment.input == StreamKind::Terminal) {
    setup.keys = KeysFrom::Terminal;
  } else {
    std::string why = "no keys to read: standard input is " +
                      std::string(Describe(environment.input)) + " and there is no window";
    if (environment.window_tried) why += " (" + no_window + ")";
    return refuse(std::move(why));
  }

  const StreamKind output = environment.output;
  setup.transcript = output == StreamKind::RegularFile || output == StreamKind::Pipe;
  // The person at the keys sees what the program shows: in the window, or on the terminal (as a
  // picture or, without one, as the terminal's own text).
  setup.interactive = (setup.keys == KeysFrom::Window && setup.display == Display::Window) ||
                      (setup.keys == KeysFrom::Terminal && output == StreamKind::Terminal) ||
                      setup.keys == KeysFrom::Lines;
  setup.blank_terminal = setup.display == Display::None && output == StreamKind::Terminal &&
                         EscapesRefused(environment).empty();
  return setup;
}

}  // namespace kryvon
