// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <string_view>

#include "platform/posix/message.h"

namespace kryvon {
namespace {

// Turns the program's arguments into a CommandLine value that tells Run in main.cpp either to
// start the calculator or to print an answer and end. The two texts are fixed at compile time, and
// ReadCommandLine picks between them or composes a refusal. It prints nothing itself: Answer
// writes the output and error strings exactly as they stand, so each text carries its own final
// newline. Run acts on the result before it reads the environment or opens a window, so help needs
// no display.
constexpr std::string_view kHelp =
    "Usage: kryvon [--help | --version]\n"
    "\n"
    "Kryvon " KRYVON_VERSION
    " is a full-screen calculator for air-conditioning and refrigeration\n"
    "technicians. From one menu it converts BTU per hour to watts, BTU per minute to\n"
    "horsepower and to kilowatts, horsepower to kilowatts and to BTU per minute,\n"
    "tons of refrigeration to BTU per minute and to horsepower, and degrees Celsius\n"
    "to Fahrenheit, and it works out a compressor's pumping ratio. Type the number\n"
    "of a calculation and Enter, then its value and Enter; Enter at the continue\n"
    "prompt brings the menu back, and choice 10 ends the program.\n"
    "\n"
    "Keys of the line editor:\n"
    "  Left, Right, Home, End  move the cursor (Right at the end adds a blank)\n"
    "  Ctrl+Left, Ctrl+Right   move by words\n"
    "  Ins                     insert mode (half-height cursor) or overwrite mode\n"
    "  Del, Backspace          delete the character under or before the cursor\n"
    "  Ctrl+End                delete to the end of the line\n"
    "  Esc                     clear the line\n"
    "  Tab                     blanks up to the next multiple of 8\n"
    "  Ctrl+T                  the function-key label line on row 25, on or off\n"
    "  Ctrl+C, Ctrl+Break      stop the program\n"
    "In the window: F1 shows a card of these keys and the window's own, and F1 or\n"
    "Esc closes it; Alt+Enter or F11 full screen; Ctrl+Shift+C copies the screen as\n"
    "text; Ctrl+Shift+V or Shift+Insert pastes; the middle mouse button pastes the\n"
    "selection.\n"
    "\n"
    "Settings (environment variables):\n"
    "  KRYVON_DISPLAY=window|terminal|lines|none\n"
    "      How the screen is shown: in a window (the default when a graphical\n"
    "      display can be opened), drawn in the terminal, as lines of text (for\n"
    "      a terminal that cannot place a cursor, or a screen reader), or not at\n"
    "      all.\n"
    "  KRYVON_SNAPSHOTS=DIR\n"
    "      A PNG picture of the screen in DIR (0001.png, 0002.png, ...) at each\n"
    "      line entry and before the program ends.\n"
    "  KRYVON_CELLS=braille|ascii|blank\n"
    "      How box lines and circles read in the terminal, the transcript and a\n"
    "      copy of the screen: braille dots (the default in a UTF-8 locale), the\n"
    "      ASCII characters + - | (the default otherwise), or blanks (for screen\n"
    "      readers and for scripts; the default of a copy of the window's screen).\n"
    "\n"
    "Piped input:\n"
    "  When standard input is a file or a pipe, its bytes are the keys: byte 13\n"
    "  (carriage return) is Enter and byte 10 (line feed) does nothing, so end every\n"
    "  line with a carriage return:\n"
    "    printf '3\\r100\\r\\r10\\r\\r' | KRYVON_DISPLAY=none kryvon\n"
    "    sed 's/$/\\r/' answers.txt | KRYVON_DISPLAY=none kryvon\n"
    "  When standard output is a file or a pipe, the text of each screen is written\n"
    "  to it: 25 rows, then a line holding a form feed.\n"
    "\n"
    "Exit status:\n"
    "  0   the calculator ran: choice 10, Ctrl+C, an error report, the input's end,\n"
    "      a closed window, SIGTERM, SIGHUP or another signal to end (see README)\n"
    "  1   the program could not go on (no memory); the display is given back\n"
    "  2   an unknown argument or setting, or a display that cannot be had\n";

// KRYVON_VERSION has to expand to a string literal: the compiler joins it with its neighbours into
// one array, which the view covers for the whole run.
constexpr std::string_view kVersion =
    "Kryvon " KRYVON_VERSION
    "\n"
    "The program's code is under the MIT licence (see LICENSE).\n"
    "The 8 x 14 glyphs are from the font \"Px437 IBM EGA8\" of \"The Ultimate\n"
    "Oldschool PC Font Pack\" by VileR, https://int10h.org/oldschool-pc-fonts/,\n"
    "copyright 2015-2016 VileR, under the Creative Commons Attribution-ShareAlike 4.0\n"
    "International licence (CC BY-SA 4.0),\n"
    "https://creativecommons.org/licenses/by-sa/4.0/; rasterised to bitmaps for this\n"
    "program, which shares them under the same licence.\n";

}  // namespace

// Scans the whole list before acting on an option, so a bad argument is refused even after a good
// one: "--help foo" gives status 2 and no help text. Each pointer must be non-null and end in a
// zero byte, because a string_view is built from it.
CommandLine ReadCommandLine(std::span<const char* const> arguments) {
  CommandLine result;
  std::string_view first_option;
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (text == "--help" || text == "-h" || text == "--version" || text == "-V") {
      // An empty view means that no option has been seen yet, which is unambiguous because the
      // accepted spellings all have characters. With "--version --help" the first is kept and the
      // version text is chosen.
      if (first_option.empty()) first_option = text;
      continue;
    }
    // An empty argument also lands here, since it matches no option. The output string is still
    // empty at this point, so only the error line gets printed.
    result.run = false;
    // The argument may hold control bytes, so Printable escapes them before they reach a terminal.
    result.error = "kryvon: unknown argument '" + Printable(text) + "'; see kryvon --help\n";
    result.exit_status = kUsageStatus;
    return result;
  }
  // Without arguments the defaults stand: run stays true and both strings are empty.
  if (first_option.empty()) return result;
  result.run = false;
  // The view's text is copied into the result's own string. The exit status keeps its default of
  // 0, as an answered option is a success.
  result.output = first_option == "--help" || first_option == "-h" ? kHelp : kVersion;
  return result;
}

}  // namespace kryvon
