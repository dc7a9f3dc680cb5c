// SPDX-License-Identifier: MIT
#include "platform/terminal/display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/posix/signals.h"
#include "platform/posix/terminal_mode.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/raw_keys.h"
#include "platform/text/cell_reader.h"
#include "platform/text/codepage.h"

namespace kryvon {
namespace {

// The nearest of the 16 colours of the screen's own palette, as its number (bit 0 blue, 1 green,
// 2 red, 3 bright).
int NearestOfSixteen(const Rgb& colour) {
  int best = 0, best_distance = 1 << 30;
  // The display colour numbers of the palette the screen starts with.
  static constexpr int kSixteen[] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int number = 0; number < 16; ++number) {
    const Rgb each = EgaColour(kSixteen[number]);
    const int d = (each.r - colour.r) * (each.r - colour.r) +
                  (each.g - colour.g) * (each.g - colour.g) +
                  (each.b - colour.b) * (each.b - colour.b);
    if (d < best_distance) {
      best_distance = d;
      best = number;
    }
  }
  return best;
}

// ANSI numbers its colours red 1, green 2, blue 4.
int AnsiColour(int number) {
  return ((number & 4) ? 1 : 0) | (number & 2) | ((number & 1) ? 4 : 0);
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

// What no cell holds: a cell of the terminal that shows nothing known.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

void AppendNumber(std::string& out, int number) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", number);
  out.append(digits, static_cast<std::size_t>(length));
}

// The bytes with each run of one ASCII character written as the character and REP where that is
// shorter: the same picture on a terminal that takes REP (tmux, for one, repeats no other).
std::string WithRepeats(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1b) {
      // A CSI sequence, up to its final byte.
      std::size_t end = at + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      out.append(bytes, at, end + 1 - at);
      at = end + 1;
      continue;
    }
    std::size_t count = 1;
    if (byte >= 0x20 && byte < 0x80) {
      while (at + count < bytes.size() && bytes[at + count] == bytes[at]) ++count;
    }
    out += bytes[at];
    std::string repeat = "\x1b[";
    AppendNumber(repeat, static_cast<int>(count - 1));
    repeat += 'b';
    if (repeat.size() < count - 1) {
      out += repeat;
    } else {
      out.append(count - 1, bytes[at]);
    }
    at += count;
  }
  return out;
}

}  // namespace

void TerminalRenderer::Take(const FrameView& frame) {
  const Damage& damage = damage_.Look(frame);
  const Palette& palette = frame.palette();
  std::array<Rgb, 16> colours;
  for (int attribute = 0; attribute < 16; ++attribute) {
    colours[static_cast<std::size_t>(attribute)] =
        EgaColour(palette[static_cast<std::size_t>(attribute)]);
  }
  const Rgb background = colours[0];
  for (int row = 1; row <= kRows; ++row) {
    if (!damage.Row(row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      if (!damage.Cell(row, column)) continue;
      const CellGlyph glyph = reader_.Read(frame, row, column);
      Cell cell{glyph.character, colours[glyph.attribute], background};
      // A blank's foreground never shows: keep it equal for every blank.
      if (glyph.character == U' ') cell.foreground = background;
      if (!colour_) cell.foreground = cell.background = Rgb{};
      Cell& wanted = wanted_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      if (wanted == cell) continue;
      wanted = cell;
      rows_taken_[static_cast<std::size_t>(row - 1)] = true;
    }
  }
  cursor_ = frame.mark();
  typing_ = colours[cursor_.attribute & 15];
  if (cursor_.shown) {
    focus_row_ = cursor_.row;
    focus_column_ = cursor_.column;
    return;
  }
  // No cursor mark (a report): the text cursor stands after what was written last.
  for (int row = kRows; row >= 1; --row) {
    if (!rows_taken_[static_cast<std::size_t>(row - 1)]) continue;
    const std::size_t start = static_cast<std::size_t>((row - 1) * kColumns);
    int last = kColumns;
    while (last > 0 && wanted_[start + static_cast<std::size_t>(last - 1)].character == U' ')
      --last;
    if (last == 0) continue;
    focus_row_ = row;
    focus_column_ = std::min(last + 1, kColumns);
    return;
  }
}

int FirstRowShown(int rows, int cursor_row, bool last_row_blank) {
  if (rows >= kRows) return 1;
  int bottom = cursor_row;
  if (!last_row_blank && cursor_row != 1 && kRows - cursor_row < rows) bottom = kRows;
  return std::max(1, bottom - rows + 1);
}

int FirstColumnShown(int columns, int cursor_column) {
  constexpr int kStep = 8;
  const int last_first = kColumns - columns + 1;
  int first = 1;
  while (first < last_first && cursor_column > first + columns - 1 - kStep) first += kStep;
  return std::min(first, last_first);
}

bool TerminalRenderer::LastRowBlank() const {
  return std::all_of(wanted_.end() - kColumns, wanted_.end(),
                     [](const Cell& cell) { return cell.character == U' '; });
}

void TerminalRenderer::RenderTextDisplay(std::string& out) {
  out += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
  if (terminal_.cursor_shape) out += terminal_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  out += "\x1b[?25h";
  Forget();
}

void TerminalRenderer::AppendColour(std::string& out, const Rgb& colour, bool background) const {
  switch (terminal_.colours) {
    case ColourDepth::Eight:
    case ColourDepth::Sixteen: {
      const int number = NearestOfSixteen(colour);
      const bool bright = (number & 8) != 0;
      int code = (background ? 40 : 30) + AnsiColour(number);
      if (terminal_.colours == ColourDepth::Sixteen && bright) code += 60;
      // Eight colours: bold brightens the foreground (the Linux console's way); a background
      // has no bright form.
      if (terminal_.colours == ColourDepth::Eight && !background) out += bright ? "1;" : "22;";
      AppendNumber(out, code);
      return;
    }
    case ColourDepth::None:
    case ColourDepth::Palette256:
    case ColourDepth::Direct:
      break;
  }
  out += background ? "48;" : "38;";
  if (terminal_.colours == ColourDepth::Direct) {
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
  const int terminal_column = placement_.left + column - placement_.first_column + 1;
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
  if (at_row_ == 0) {
    out += best;
    return;
  }
  auto sequence = [](int count, char final) {
    std::string bytes = "\x1b[";
    if (count > 1) AppendNumber(bytes, count);
    return bytes + final;
  };
  // Up or down first (the column stays), then along the row.
  const int down = row - at_row_;
  const std::string vertical = down == 0   ? ""
                               : down == 1 ? "\n"
                               : down > 0  ? sequence(down, 'B')
                                           : sequence(-down, 'A');
  std::string absolute = "\x1b[";
  AppendNumber(absolute, terminal_column);
  consider(vertical + absolute + 'G');
  if (at_column_ > 0) {
    if (column == at_column_) consider(vertical);
    if (column > at_column_) consider(vertical + sequence(column - at_column_, 'C'));
    if (column < at_column_) consider(vertical + sequence(at_column_ - column, 'D'));
  }
  if (placement_.left == 0) {
    // A carriage return first: to the left margin, from anywhere in the row.
    const int from_margin = column - placement_.first_column;
    consider("\r" + vertical + (from_margin > 0 ? sequence(from_margin, 'C') : ""));
  }
  out += best;
}

// Writes one cell where the cursor stands or, unless the stretch of cells before it costs no more
// written again in the current colours, after the shortest cursor move.
void TerminalRenderer::DrawCell(std::string& body, std::size_t index, int& moves) {
  const int row = static_cast<int>(index) / kColumns + 1;
  const int column = static_cast<int>(index) % kColumns + 1;
  const std::size_t row_start = static_cast<std::size_t>((row - 1) * kColumns);
  if (at_row_ != row || at_column_ != column) {
    std::string move;
    AppendMove(move, row, column);
    bool rewrite = at_row_ == row && at_column_ > 0 && at_column_ < column;
    std::string gap_text;
    bool gap_pending = false;  // a cell of the gap still to be written, which then needs no move
    for (int gap = at_column_; rewrite && gap < column; ++gap) {
      const std::size_t at = row_start + static_cast<std::size_t>(gap - 1);
      const Cell& same = wanted_[at];
      rewrite = same.character < 0x80 && colours_known_ && same.background == background_ &&
                (same.character == U' ' || same.foreground == foreground_);
      gap_text += static_cast<char>(same.character);
      gap_pending = gap_pending || !(shown_[at] == same);
    }
    if (rewrite && terminal_.repeat) gap_text = WithRepeats(gap_text);
    constexpr std::size_t kMoveLater = 6;  // about what a move to a cell left for later costs
    rewrite = rewrite && gap_text.size() <= move.size() + (gap_pending ? kMoveLater : 0);
    if (rewrite) {
      body += gap_text;
      for (int gap = at_column_; gap < column; ++gap) {
        const std::size_t at = row_start + static_cast<std::size_t>(gap - 1);
        shown_[at] = wanted_[at];
      }
    } else {
      body += move;
      ++moves;
    }
  }
  const Cell& cell = wanted_[index];
  AppendColours(body, cell);
  AppendUtf8(body, cell.character);
  shown_[index] = cell;
  at_row_ = row;
  at_column_ = column + 1;
  // Without autowrap (the terminal is set up so) the cursor stays at the terminal's right edge.
  const int last_column = placement_.first_column + placement_.columns - 1;
  if (at_column_ > last_column &&
      placement_.left + placement_.columns == placement_.terminal_columns)
    at_column_ = last_column;
}

// Writes the cells at `cells` (places in wanted_, in reading order): in that order, or one colour
// at a time (the colours now first), which spares colour sequences for cursor moves. A blank's
// foreground never shows: it goes with any colour of its background. The number of moves made.
int TerminalRenderer::DrawCells(std::string& body, const std::vector<std::size_t>& cells,
                                bool by_colour) {
  int moves = 0;
  if (!by_colour) {
    for (const std::size_t index : cells) DrawCell(body, index, moves);
    return moves;
  }
  std::vector<std::size_t> pending = cells, later;
  while (!pending.empty()) {
    auto inked = [this](const Cell& cell) { return cell.character != U' ' && colour_; };
    // The colours of this round: the terminal's own while some cell takes them, or the first
    // cell's that shows a foreground; the colour typed in at the cursor mark last of all.
    const Cell* pen = nullptr;
    const Cell* typed = nullptr;
    for (const std::size_t index : pending) {
      const Cell& cell = wanted_[index];
      if (!inked(cell)) continue;
      if (colours_known_ && cell.foreground == foreground_ && cell.background == background_) {
        pen = &cell;
        break;
      }
      if (cell.foreground == typing_) {
        if (typed == nullptr) typed = &cell;
      } else if (pen == nullptr) {
        pen = &cell;
      }
    }
    if (pen == nullptr) pen = typed;
    later.clear();
    for (const std::size_t index : pending) {
      const Cell& cell = wanted_[index];
      if (shown_[index] == cell) continue;  // written again on the way to another
      // A blank goes in the round that passes it, or comes near it, or in the last.
      const int column = static_cast<int>(index) % kColumns + 1;
      const bool fits =
          pen == nullptr ? cell.background == wanted_[pending.front()].background
          : inked(cell)  ? cell.background == pen->background && cell.foreground == pen->foreground
                         : cell.background == pen->background &&
                              at_row_ == static_cast<int>(index) / kColumns + 1 && at_column_ > 0 &&
                              at_column_ <= column && column - at_column_ <= 4;
      if (fits) {
        DrawCell(body, index, moves);
        if (static_cast<int>(index) % kColumns == placement_.first_column + placement_.columns - 2)
          DrawDownTheRightEdge(body, pending, pen, moves);
      } else {
        later.push_back(index);
      }
    }
    pending.swap(later);
  }
  return moves;
}

// From a cell in the last column, where the cursor stays at the terminal's edge, straight down to
// the cells of a border there in the colours of the round (a line feed each) while they wait,
// before the rest in reading order.
void TerminalRenderer::DrawDownTheRightEdge(std::string& body,
                                            const std::vector<std::size_t>& pending,
                                            const Cell* pen, int& moves) {
  const int last_column = placement_.first_column + placement_.columns - 1;
  const int last_row = placement_.first_row + placement_.rows - 1;
  while (pen != nullptr && at_column_ == last_column && at_row_ > 0 && at_row_ < last_row) {
    const std::size_t below =
        static_cast<std::size_t>(at_row_ * kColumns) + static_cast<std::size_t>(last_column - 1);
    const Cell& cell = wanted_[below];
    if (shown_[below] == cell || cell.character == U' ' || cell.foreground != pen->foreground ||
        cell.background != pen->background ||
        !std::binary_search(pending.begin(), pending.end(), below))
      return;
    DrawCell(body, below, moves);
  }
}

void TerminalRenderer::Emit(std::string& out) {
  std::string body;
  if (!known_) {
    // Every cell is written: a terminal may not erase in the current background.
    body += "\x1b[0m\x1b[2J";
    colours_known_ = false;
    at_row_ = at_column_ = 0;
    shown_.fill(Cell{kNoCharacter, {}, {}});
  }
  const int last_row = placement_.first_row + placement_.rows - 1;
  const int last_column = placement_.first_column + placement_.columns - 1;
  std::vector<std::size_t> cells;
  for (int row = placement_.first_row; row <= last_row; ++row) {
    // Only rows taken in since the last time can differ from what the terminal shows.
    if (known_ && !rows_taken_[static_cast<std::size_t>(row - 1)]) continue;
    rows_taken_[static_cast<std::size_t>(row - 1)] = false;
    const std::size_t row_start = static_cast<std::size_t>((row - 1) * kColumns);
    for (int column = placement_.first_column; column <= last_column; ++column) {
      const std::size_t index = row_start + static_cast<std::size_t>(column - 1);
      if (!known_ || !(shown_[index] == wanted_[index])) cells.push_back(index);
    }
  }
  // A change in more colours than one goes out in both orders from the same start, the shorter
  // kept; a whole screen (the start, a resize) in reading order.
  bool colours_apart = false;
  const Cell* inked = nullptr;  // the first cell that shows a foreground
  for (const std::size_t index : cells) {
    const Cell& cell = wanted_[index];
    colours_apart = colours_apart || cell.background != wanted_[cells.front()].background;
    if (cell.character == U' ') continue;
    if (inked == nullptr) inked = &cell;
    colours_apart = colours_apart || cell.foreground != inked->foreground;
  }
  colours_apart = colours_apart && known_;
  const Pen start = pen();
  std::string by_colour = body;
  const int moves_by_colour = colours_apart ? DrawCells(by_colour, cells, true) : 0;
  const Pen after_by_colour = pen();
  SetPen(start);
  int moves = DrawCells(body, cells, false);
  if (terminal_.repeat) {
    body = WithRepeats(body);
    if (colours_apart) by_colour = WithRepeats(by_colour);
  }
  // What is typed next comes in the mark's colour: a pen left in another costs a sequence then.
  auto cost = [this](const std::string& bytes, const Pen& end) {
    std::string typed_colour;
    if (colour_ && (!end.colours_known || end.foreground != typing_))
      AppendColour(typed_colour, typing_, false);
    return bytes.size() + typed_colour.size();
  };
  if (colours_apart && cost(by_colour, after_by_colour) < cost(body, pen())) {
    body.swap(by_colour);
    moves = moves_by_colour;
    SetPen(after_by_colour);
  }
  // The cursor stays out of sight while it jumps about: over the whole screen, or more than once.
  if (!known_) moves = 2;
  known_ = true;
  if (moves > 1 && cursor_visible_) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  out += body;
  if (cursor_.shown && cursor_.row >= placement_.first_row && cursor_.row <= last_row &&
      cursor_.column >= placement_.first_column && cursor_.column <= last_column) {
    if (at_row_ != cursor_.row || at_column_ != cursor_.column) {
      AppendMove(out, cursor_.row, cursor_.column);
      at_row_ = cursor_.row;
      at_column_ = cursor_.column;
    }
    const int shape = cursor_.insert ? 1 : 0;
    if (shape != cursor_shape_ && terminal_.cursor_shape) {
      if (terminal_.linux_console) {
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
    : out_fd_(out_fd), renderer_(ThisTerminal(), form, colour) {}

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
  constexpr int kLeastColumns = 40, kLeastRows = 12;
  int columns = kColumns, rows = kRows;
  terminal_mode::Size(out_fd_, columns, rows);
  if (columns >= kLeastColumns && rows >= kLeastRows) {
    if (too_small_) renderer_.Forget();
    too_small_ = false;
    TerminalRenderer::Placement placement;
    placement.rows = std::min(rows, kRows);
    placement.columns = std::min(columns, kColumns);
    placement.top = (rows - placement.rows) / 2;
    placement.left = (columns - placement.columns) / 2;
    placement.terminal_columns = columns;
    placement.first_row =
        FirstRowShown(placement.rows, renderer_.focus_row(), renderer_.LastRowBlank());
    placement.first_column = FirstColumnShown(placement.columns, renderer_.focus_column());
    renderer_.Place(placement);
    return true;
  }
  if (too_small_ && !again) return false;
  too_small_ = true;
  renderer_.Forget();
  std::string message = "Please make this terminal at least " + std::to_string(kLeastColumns) +
                        " x " + std::to_string(kLeastRows) + " (it is " + std::to_string(columns) +
                        " x " + std::to_string(rows) + ").";
  // Word by word on as many lines as it takes (the terminal does not wrap).
  std::string out = "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
  std::size_t line = 0;
  for (std::size_t start = 0; start < message.size();) {
    std::size_t end = std::min(message.find(' ', start), message.size());
    const std::size_t word = end - start;
    if (line > 0 && line + 1 + word > static_cast<std::size_t>(columns)) {
      out += "\r\n";
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out.append(message, start, std::min(word, static_cast<std::size_t>(columns)));
    line += word;
    start = end + 1;
  }
  Write(out);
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
