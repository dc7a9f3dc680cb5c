// SPDX-License-Identifier: MIT
#include "platform/terminal/capabilities.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string>

namespace kryvon {

TerminalCapabilities ReadCapabilities(const char* term, std::string_view colour_term) {
  TerminalCapabilities capabilities;
  const std::string name = term != nullptr ? term : "";
  capabilities.linux_console = name.starts_with("linux");
  int error = 0;
  // Output to /dev/null's descriptor would do as well: only the description is read.
  if (name.empty() || setupterm(name.c_str(), -1, &error) != OK) {
    capabilities.colours = ColourDepth::None;
    capabilities.cursor_shape = capabilities.linux_console;
    capabilities.bracketed_paste = false;
    return capabilities;
  }
  const int colours = tigetnum(const_cast<char*>("colors"));
  const bool rgb = tigetflag(const_cast<char*>("RGB")) > 0;
  auto has_string = [](const char* capability) {
    const char* value = tigetstr(const_cast<char*>(capability));
    return value != nullptr && value != reinterpret_cast<char*>(-1);
  };
  const bool true_colour = colour_term == "truecolor" || colour_term == "24bit";
  if (colours < 8) {
    capabilities.colours = ColourDepth::None;
  } else if (true_colour || rgb) {
    capabilities.colours = ColourDepth::Direct;
  } else if (colours >= 256) {
    capabilities.colours = ColourDepth::Palette256;
  } else if (colours >= 16) {
    capabilities.colours = ColourDepth::Sixteen;
  } else {
    capabilities.colours = ColourDepth::Eight;
  }
  capabilities.cursor_shape = capabilities.linux_console || has_string("Ss");
  capabilities.bracketed_paste = has_string("BE") && has_string("BD");
  capabilities.repeat = has_string("rep");
  del_curterm(cur_term);
  return capabilities;
}

const TerminalCapabilities& ThisTerminal() {
  static const TerminalCapabilities terminal = [] {
    const char* colour_term = std::getenv("COLORTERM");
    return ReadCapabilities(std::getenv("TERM"), colour_term != nullptr ? colour_term : "");
  }();
  return terminal;
}

}  // namespace kryvon
