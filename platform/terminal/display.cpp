// SPDX-License-Identifier: MIT
#include "platform/terminal/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/raw_keys.h"
#include "platform/text/cell_reader.h"
#include "platform/text/codepage.h"

namespace kryvon {
namespace {

bool WantsTrueColour() {
  const char* colour_term = std::getenv("COLORTERM");
  return colour_term != nullptr &&
         (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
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

void AppendNumber(std::string& out, int number) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", number);
  out.append(digits, static_cast<std::size_t>(length));
}

}  // namespace

void TerminalRenderer::Take(const FrameView& frame) {
  const bool whole = !read_known_ || read_page_ != frame.page() || read_palette_ != frame.palette();
  const Palette& palette = frame.palette();
  std::array<Rgb, 16> colours;
  for (int attribute = 0; attribute < 16; ++attribute) {
    colours[static_cast<std::size_t>(attribute)] =
        EgaColour(palette[static_cast<std::size_t>(attribute)]);
  }
  const Rgb background = colours[0];
  for (int row = 1; row <= kRows; ++row) {
    if (!whole && !frame.RowChangedSince(row, read_frame_)) continue;
    const auto index = static_cast<std::size_t>(row - 1);
    RowContent& from = (*taken_from_)[index];
    // (The mark's row is read again: the cells read as they are without it.)
    const bool mark_row = frame.mark().shown && frame.mark().row == row;
    if (!whole && !mark_row && taken_from_kept_[index] && from.Same(frame, row)) continue;
    from.Keep(frame, row);
    taken_from_kept_[index] = true;
    rows_taken_[index] = true;
    for (int column = 1; column <= kColumns; ++column) {
      const CellGlyph glyph = reader_.Read(frame, row, column);
      Cell& cell = wanted_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      cell.character = glyph.character;
      cell.background = background;
      // A blank's foreground never shows: keep it equal for every blank.
      cell.foreground = glyph.character == U' ' ? background : colours[glyph.attribute];
      if (!colour_) cell.foreground = cell.background = Rgb{};
    }
  }
  read_known_ = true;
  read_page_ = frame.page();
  read_frame_ = frame.number();
  read_palette_ = palette;
  cursor_ = frame.mark();
}

bool TerminalRenderer::LastRowBlank() const {
  return std::all_of(wanted_.end() - kColumns, wanted_.end(),
                     [](const Cell& cell) { return cell.character == U' '; });
}

void TerminalRenderer::RenderTextDisplay(std::string& out) {
  out += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
  out += linux_console_ ? "\x1b[?0c" : "\x1b[0 q";
  out += "\x1b[?25h";
  Forget();
}

void TerminalRenderer::AppendColour(std::string& out, const Rgb& colour, bool background) const {
  out += background ? "48;" : "38;";
  if (true_colour_) {
    out += "2;";
    AppendNumber(out, colour.r);
    out += ';';
    AppendNumber(out, colour.g);
    out += ';';
    AppendNumber(out, colour.b);
  } else {
    out += "5;";
    AppendNumber(out, NearestXtermColour(colour));
  }
}

// The colours of a cell, in one sequence, where they differ from the terminal's.
void TerminalRenderer::AppendColours(std::string& out, const Cell& cell) {
  if (!colour_) return;
  const bool new_background = !colours_known_ || background_ != cell.background;
  const bool new_foreground =
      (!colours_known_ || foreground_ != cell.foreground) && cell.character != U' ';
  if (!new_background && !new_foreground) return;
  out += "\x1b[";
  if (new_foreground) {
    AppendColour(out, cell.foreground, false);
    foreground_ = cell.foreground;
  }
  if (new_background) {
    if (new_foreground) out += ';';
    AppendColour(out, cell.background, true);
    background_ = cell.background;
  }
  out += 'm';
  if (!colours_known_) {
    // A blank written first leaves the foreground as it was: unknown still.
    if (!new_foreground) foreground_ = Rgb{1, 2, 3};
    colours_known_ = true;
  }
}

// The shortest way from where the cursor stands, to the screen's row and column as placed.
void TerminalRenderer::AppendMove(std::string& out, int row, int column) const {
  const int terminal_row = placement_.top + row - placement_.first_row + 1;
  const int terminal_column = placement_.left + column;
  std::string best = "\x1b[";
  if (terminal_row != 1 || terminal_column != 1) {
    AppendNumber(best, terminal_row);
    if (terminal_column != 1) {
      best += ';';
      AppendNumber(best, terminal_column);
    }
  }
  best += 'H';
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  const bool at_margin = placement_.left == 0 && column == 1;
  if (at_row_ == row && at_column_ > 0) {
    if (at_margin) consider("\r");
    if (column > at_column_) {
      std::string forward = "\x1b[";
      if (column - at_column_ > 1) AppendNumber(forward, column - at_column_);
      consider(forward + 'C');
    }
    std::string absolute = "\x1b[";
    AppendNumber(absolute, terminal_column);
    consider(absolute + 'G');
  }
  if (at_row_ > 0 && at_row_ + 1 == row) {
    if (at_margin) consider("\r\n");
    if (column == at_column_) consider("\n");
  }
  out += best;
}

void TerminalRenderer::Emit(std::string& out) {
  std::string body;
  if (!known_) {
    // Every cell is written: a terminal may not erase in the current background.
    body += "\x1b[0m\x1b[2J";
    colours_known_ = false;
    at_row_ = at_column_ = 0;
  }
  bool moved = !known_;
  const int last_row = placement_.first_row + placement_.rows - 1;
  for (int row = placement_.first_row; row <= last_row; ++row) {
    // Only rows taken in since the last time can differ from what the terminal shows.
    if (known_ && !rows_taken_[static_cast<std::size_t>(row - 1)]) continue;
    rows_taken_[static_cast<std::size_t>(row - 1)] = false;
    const std::size_t row_start = static_cast<std::size_t>((row - 1) * kColumns);
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t index = row_start + static_cast<std::size_t>(column - 1);
      const Cell& cell = wanted_[index];
      if (known_ && shown_[index] == cell) continue;
      if (at_row_ != row || at_column_ != column) {
        // A short stretch of unchanged cells in the current colours costs less written again.
        bool rewrite =
            at_row_ == row && at_column_ > 0 && at_column_ < column && column - at_column_ <= 3;
        for (int gap = at_column_; rewrite && gap < column; ++gap) {
          const Cell& same = wanted_[row_start + static_cast<std::size_t>(gap - 1)];
          rewrite = same.character < 0x80 && colours_known_ && same.background == background_ &&
                    (same.character == U' ' || same.foreground == foreground_);
        }
        if (rewrite) {
          for (int gap = at_column_; gap < column; ++gap)
            body +=
                static_cast<char>(wanted_[row_start + static_cast<std::size_t>(gap - 1)].character);
        } else {
          AppendMove(body, row, column);
          moved = true;
        }
      }
      AppendColours(body, cell);
      AppendUtf8(body, cell.character);
      shown_[index] = cell;
      at_row_ = row;
      at_column_ = column + 1;
      if (at_column_ > kColumns) at_row_ = at_column_ = 0;  // the cursor waits at the edge
    }
  }
  known_ = true;
  // The cursor stays out of sight while it jumps about.
  if (moved && cursor_visible_) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  out += body;
  if (cursor_.shown && cursor_.row >= placement_.first_row && cursor_.row <= last_row) {
    if (at_row_ != cursor_.row || at_column_ != cursor_.column) {
      AppendMove(out, cursor_.row, cursor_.column);
      at_row_ = cursor_.row;
      at_column_ = cursor_.column;
    }
    const int shape = cursor_.insert ? 1 : 0;
    if (shape != cursor_shape_) {
      if (linux_console_) {
        out += cursor_.insert ? "\x1b[?2c" : "\x1b[?8c";
      } else {
        out += cursor_.insert ? "\x1b[4 q" : "\x1b[2 q";
      }
      cursor_shape_ = shape;
    }
    if (!cursor_visible_) {
      out += "\x1b[?25h";
      cursor_visible_ = true;
    }
  } else if (cursor_visible_) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
}

TerminalDisplay::TerminalDisplay(int out_fd, CellForm form, bool colour)
    : out_fd_(out_fd), renderer_(WantsTrueColour(), IsLinuxConsole(), form, colour) {}

void TerminalDisplay::Show(const FrameView& frame, WaitPoint /*point*/) {
  if (!frame.graphics()) {
    ShowTextDisplay();
    return;
  }
  if (text_display_) renderer_.Forget();
  text_display_ = false;
  renderer_.Take(frame);
  if (!LargeEnough(false)) return;
  std::string out;
  renderer_.RenderTaken(out);
  if (!out.empty()) Write(out);
}

void TerminalDisplay::ShowTextDisplay() {
  text_display_ = true;
  std::string out;
  renderer_.RenderTextDisplay(out);
  Write(out);
}

void TerminalDisplay::Redraw() {
  if (text_display_) {
    ShowTextDisplay();
    return;
  }
  if (!LargeEnough(true)) return;
  std::string out;
  renderer_.RenderAgain(out);
  Write(out);
}

bool TerminalDisplay::LargeEnough(bool again) {
  winsize size{};
  int columns = kColumns, rows = kRows;
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  if (columns >= kColumns && rows >= kRows - 1) {
    if (too_small_) renderer_.Forget();
    too_small_ = false;
    TerminalRenderer::Placement placement;
    placement.left = (columns - kColumns) / 2;
    if (rows >= kRows) {
      placement.top = (rows - kRows) / 2;
    } else {
      // One row short: the key-label line on row 25 is the row that may be out of view, except
      // while the cursor mark stands on row 1.
      placement.rows = kRows - 1;
      const CursorMark& mark = renderer_.cursor();
      if (!renderer_.LastRowBlank() && !(mark.shown && mark.row == 1)) placement.first_row = 2;
    }
    renderer_.Place(placement);
    return true;
  }
  if (too_small_ && !again) return false;
  too_small_ = true;
  renderer_.Forget();
  std::string message = "Please make this terminal at least 80 x 24 (it is " +
                        std::to_string(columns) + " x " + std::to_string(rows) + ").";
  if (message.size() > static_cast<std::size_t>(columns))
    message.resize(static_cast<std::size_t>(columns));
  Write("\x1b[?25l\x1b[0m\x1b[2J\x1b[H" + message);
  return false;
}

void TerminalDisplay::Bell() {
  Write("\a");
}

void TerminalDisplay::Write(std::string_view bytes) {
  if (output_stopped_) return;
  // Every write to the terminal is whole before a suspension gives the terminal back.
  const signals::HeldTerminalSignals held;
  // After a write that gave way (the terminal hung up, or nobody read it while the program was
  // asked to end), the rest of a frame would only land in the middle of one.
  if (!WriteAll(out_fd_, bytes)) output_stopped_ = true;
}

}  // namespace kryvon
