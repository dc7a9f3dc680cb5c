// SPDX-License-Identifier: MIT
// The Windows console in its virtual-terminal mode (Windows 10 and 11): 24-bit colour and the
// cursor shape, whatever TERM says; no bracketed paste, which the classic console lacks.
#include "platform/terminal/capabilities.h"

namespace kryvon {

TerminalCapabilities ReadCapabilities(const char*, std::string_view) {
  return TerminalCapabilities{.colours = ColourDepth::Direct,
                              .cursor_shape = true,
                              .linux_console = false,
                              .bracketed_paste = false};
}

const TerminalCapabilities& ThisTerminal() {
  static const TerminalCapabilities terminal = ReadCapabilities(nullptr, "");
  return terminal;
}

}  // namespace kryvon
