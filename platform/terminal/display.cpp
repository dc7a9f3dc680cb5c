// SPDX-License-Identifier: MIT
#include "platform/terminal/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/write_all.h"
#include "platform/terminal/raw_keys.h"
#include "platform/text/cell_reader.h"
#include "platform/text/codepage.h"

namespace kryvon {
namespace {

bool WantsTruecolor() {
  const char* colorterm = std::getenv("COLORTERM");
  return colorterm != nullptr &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// The nearest of xterm's colours 16..255 (0..15 differ between terminals).
int NearestXtermColour(const Rgb& colour) {
  static constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
  auto distance = [&colour](int r, int g, int b) {
    return (r - colour.r) * (r - colour.r) + (g - colour.g) * (g - colour.g) +
           (b - colour.b) * (b - colour.b);
  };
  int best = 16;
  int best_distance = 1 << 30;
  for (int index = 16; index < 256; ++index) {
    int r, g, b;
    if (index < 232) {
      r = kLevels[(index - 16) / 36];
      g = kLevels[(index - 16) / 6 % 6];
      b = kLevels[(index - 16) % 6];
    } else {
      r = g = b = 8 + 10 * (index - 232);
    }
    if (const int d = distance(r, g, b); d < best_distance) {
      best_distance = d;
      best = index;
    }
  }
  return best;
}

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(std::string& error, CellForm form) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "the terminal display needs standard input and standard output to be terminals";
    return nullptr;
  }
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(STDOUT_FILENO, form));
}

TerminalDisplay::TerminalDisplay(int out_fd, CellForm form)
    : out_fd_(out_fd),
      form_(form),
      truecolor_(WantsTruecolor()),
      linux_console_(IsLinuxConsole()) {}

void TerminalDisplay::Show(const Frame& frame, WaitPoint /*point*/) {
  if (!frame.graphics || frame.page == nullptr || frame.palette == nullptr) {
    ShowTextDisplay();
    return;
  }
  const Palette& palette = *frame.palette;
  const Rgb background = EgaColor(palette[0]);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const CellGlyph glyph = ReadCellGlyph(*frame.page, row, column, frame.mark, form_);
      Cell& cell = wanted_[(row - 1) * kColumns + column - 1];
      cell.character = glyph.character;
      cell.background = background;
      // A blank's foreground never shows: keep it equal for every blank.
      cell.foreground = glyph.character == U' ' ? background : EgaColor(palette[glyph.attribute]);
    }
  }
  cursor_ = frame.mark;
  if (text_display_) shown_valid_ = false;
  text_display_ = false;
  Render(false);
}

void TerminalDisplay::ShowTextDisplay() {
  text_display_ = true;
  Render(true);
}

void TerminalDisplay::Bell() {
  WriteAll(out_fd_, "\a");
}

void TerminalDisplay::AppendColour(std::string& out, const Rgb& colour, bool background) const {
  out += background ? "\x1b[48;" : "\x1b[38;";
  if (truecolor_) {
    out += "2;" + std::to_string(colour.r) + ';' + std::to_string(colour.g) + ';' +
           std::to_string(colour.b) + 'm';
  } else {
    out += "5;" + std::to_string(NearestXtermColour(colour)) + 'm';
  }
}

void TerminalDisplay::Render(bool whole) {
  std::string out = "\x1b[?25l";
  if (text_display_) {
    // The start-up text display: blank, cursor top-left.
    out += "\x1b[0m\x1b[2J\x1b[H";
    out += linux_console_ ? "\x1b[?0c" : "\x1b[0 q";
    out += "\x1b[?25h";
    shown_valid_ = false;
    WriteAll(out_fd_, out);
    return;
  }
  winsize size{};
  const bool known = ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  if (known && (size.ws_col < kColumns || size.ws_row < kRows)) {
    if (too_small_ && !whole) return;
    too_small_ = true;
    shown_valid_ = false;
    std::string message = "Please make this terminal at least 80 x 25 (it is " +
                          std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) + ").";
    if (message.size() > size.ws_col) message.resize(size.ws_col);
    out += "\x1b[0m\x1b[2J\x1b[H" + message;
    WriteAll(out_fd_, out);
    return;
  }
  too_small_ = false;
  if (whole || !shown_valid_) {
    out += "\x1b[0m\x1b[2J";
    shown_valid_ = false;
  }
  bool have_colours = false;
  Rgb foreground, background;
  int at_row = 0, at_column = 0;  // where the terminal's cursor stands, 0 when unknown
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
      const Cell& cell = wanted_[index];
      if (shown_valid_ && shown_[index] == cell) continue;
      if (at_row != row || at_column != column) AppendMove(out, row, column);
      if (!have_colours || background != cell.background) {
        AppendColour(out, cell.background, true);
        background = cell.background;
      }
      if (cell.character != U' ' && (!have_colours || foreground != cell.foreground)) {
        AppendColour(out, cell.foreground, false);
        foreground = cell.foreground;
      } else if (!have_colours) {
        AppendColour(out, cell.foreground, false);
        foreground = cell.foreground;
      }
      have_colours = true;
      AppendUtf8(out, cell.character);
      shown_[index] = cell;
      at_row = row;
      at_column = column + 1;
      if (at_column > kColumns) at_row = 0;  // the terminal's cursor waits at the edge
    }
  }
  shown_valid_ = true;
  if (cursor_.shown) {
    AppendMove(out, cursor_.row, cursor_.column);
    if (linux_console_) {
      out += cursor_.insert ? "\x1b[?2c" : "\x1b[?8c";
    } else {
      out += cursor_.insert ? "\x1b[4 q" : "\x1b[2 q";
    }
    out += "\x1b[?25h";
  }
  WriteAll(out_fd_, out);
}

}  // namespace kryvon
