// SPDX-License-Identifier: MIT
// What the terminal takes, as its terminfo description and COLORTERM say.
#pragma once

#include <cstdint>
#include <string_view>

namespace kryvon {

// None: no colour sequences; Eight: the 8 ANSI colours, bold for the bright foregrounds; Sixteen:
// the 16 ANSI colours; Palette256: the nearest of xterm's 256; Direct: 24-bit.
enum class ColourDepth : std::uint8_t { None, Eight, Sixteen, Palette256, Direct };

struct TerminalCapabilities {
  ColourDepth colours = ColourDepth::Palette256;
  bool cursor_shape = true;     // the cursor-shape sequence (terminfo Ss), or the Linux console's
  bool linux_console = false;   // the Linux console's own cursor-shape sequences
  bool bracketed_paste = true;  // terminfo BE and BD
  bool repeat = false;          // terminfo rep: REP repeats the character before it
};

// From the terminfo entry of `term`: colors, RGB, Ss, BE, rep; COLORTERM (`colour_term`) truecolor
// or 24bit asks for 24-bit colour. A terminal type terminfo does not describe takes no colours, no
// cursor shape and no bracketed paste.
TerminalCapabilities ReadCapabilities(const char* term, std::string_view colour_term);

// The terminal the program runs in, as TERM and COLORTERM name it: read once, for its display and
// its keys alike.
const TerminalCapabilities& ThisTerminal();

}  // namespace kryvon
