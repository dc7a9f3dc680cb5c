// SPDX-License-Identifier: MIT
// The terminal the program was started from as its screen: the 80 x 25 grid drawn with characters
// and colours. Its keyboard is the raw-mode key source (raw_keys.h), which takes the terminal over
// and gives it back.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/damage.h"
#include "console/presentation.h"
#include "platform/terminal/capabilities.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

// The 80 x 25 grid as characters and colours, and the bytes that bring a terminal from what it
// shows to a frame: only the cells that changed, in reading order or one colour at a time,
// whichever is shorter, with the shortest cursor moves, colours only where they change (`colour`
// false: no colours at all), and runs of one character repeated where the terminal takes REP.
class TerminalRenderer {
 public:
  // `colour` false: no colours, whatever the terminal takes.
  TerminalRenderer(const TerminalCapabilities& terminal, CellForm form, bool colour = true)
      : terminal_(terminal),
        colour_(colour && terminal.colours != ColourDepth::None),
        reader_(form),
        damage_(DamagePolicy{
            .cells = true, .colours = colour_, .neighbours = reader_.ReadsNeighbours()}) {}

  // Which part of the screen is shown, and where in the terminal.
  struct Placement {
    int top = 0, left = 0;   // terminal rows above the picture, terminal columns left of it
    int first_row = 1;       // the screen's first row shown
    int rows = kRows;        // how many of its rows are shown
    int first_column = 1;    // the screen's first column shown
    int columns = kColumns;  // how many of its columns are shown
    int terminal_columns = kColumns;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  // A new placement sends everything again, on a blanked terminal.
  void Place(const Placement& placement) {
    if (placement == placement_) return;
    placement_ = placement;
    Forget();
  }
  // Whether row 25 of the frame last taken in shows nothing.
  bool LastRowBlank() const;
  // Where the text cursor stands in the frame last taken in: the editor's cursor mark, or
  // without one just after the last text of the lowest row that changed.
  int focus_row() const { return focus_row_; }
  int focus_column() const { return focus_column_; }

  // Appends to `out` what makes the terminal show `frame` with the editor's cursor mark as the
  // terminal's cursor.
  void Render(const FrameView& frame, std::string& out) {
    Take(frame);
    Emit(out);
  }
  // Takes in the frame without sending anything yet; RenderTaken sends it.
  void Take(const FrameView& frame);
  void RenderTaken(std::string& out) { Emit(out); }
  // The start-up text display: blank, cursor top-left.
  void RenderTextDisplay(std::string& out);
  // The terminal's contents are unknown (cleared, resized, resumed): everything is sent again,
  // after a blanking, on the next Render.
  void Forget() {
    known_ = false;
    cursor_visible_ = true;
    cursor_shape_ = -1;
  }
  // Sends the frame last rendered again as a whole.
  void RenderAgain(std::string& out) {
    known_ = false;
    Emit(out);
  }

  struct Cell {
    char32_t character = U' ';
    Rgb foreground, background;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

 private:
  // Where the terminal's cursor stands and the colours it writes in.
  struct Pen {
    bool colours_known;
    Rgb foreground, background;
    int row, column;
  };
  Pen pen() const { return {colours_known_, foreground_, background_, at_row_, at_column_}; }
  void SetPen(const Pen& pen) {
    colours_known_ = pen.colours_known;
    foreground_ = pen.foreground;
    background_ = pen.background;
    at_row_ = pen.row;
    at_column_ = pen.column;
  }
  void Emit(std::string& out);
  int DrawCells(std::string& body, const std::vector<std::size_t>& cells, bool by_colour);
  void DrawCell(std::string& body, std::size_t index, int& moves);
  void DrawDownTheRightEdge(std::string& body, const std::vector<std::size_t>& pending,
                            const Cell* pen, int& moves);
  void AppendMove(std::string& out, int row, int column) const;
  void AppendColours(std::string& out, const Cell& cell);
  void AppendColour(std::string& out, const Rgb& colour, bool background) const;

  TerminalCapabilities terminal_;
  bool colour_;
  CellReader reader_;
  DamageTracker damage_;  // between the frames taken into wanted_
  Placement placement_{};
  std::array<Cell, kColumns * kRows> wanted_{};
  std::array<Cell, kColumns * kRows> shown_{};
  std::array<bool, kRows> rows_taken_{};  // rows of wanted_ that changed since the last Emit
  bool known_ = false;  // shown_ is what the terminal holds, and the state below is the terminal's
  bool colours_known_ = false;
  Rgb foreground_, background_;
  int at_row_ = 0, at_column_ = 0;  // where the terminal's cursor stands, 0 when unknown
  bool cursor_visible_ = true;
  int cursor_shape_ = -1;  // 0 full block, 1 lower half; -1 unknown
  CursorMark cursor_{};
  Rgb typing_;  // the colour of what is typed at the cursor mark
  int focus_row_ = 1, focus_column_ = 1;
};

// The first row shown of `rows` (fewer than 25): the one nearest the top that shows the text
// cursor's row and, while row 25 holds anything and the cursor is not on row 1, row 25 as well
// where both fit.
int FirstRowShown(int rows, int cursor_row, bool last_row_blank);
// The first column shown of `columns` (fewer than 80): the one nearest the left, in steps of 8,
// that leaves the cursor at least 8 columns from the right edge, or the last that shows column 80.
int FirstColumnShown(int columns, int cursor_column);

class TerminalDisplay final : public Presentation {
 public:
  // Draws on the terminal `out_fd`, from the first Redraw on. Cells that are no glyph are drawn in
  // `form`; `colour` false: no colour sequences.
  TerminalDisplay(int out_fd, CellForm form, bool colour);
  ~TerminalDisplay() override = default;

  // Draws the visible page as 80 x 25 characters (only what changed, in one write), the editor's
  // cursor mark as the terminal's cursor; centred in a larger terminal. A terminal with fewer rows
  // or columns (from 40 x 12) shows the part that holds the text cursor (FirstRowShown,
  // FirstColumnShown); a smaller one shows a request for a larger terminal instead.
  void Show(const FrameView& frame, WaitPoint point) override;
  void ShowTextDisplay() override;
  void Bell() override;

  // Draws the whole screen again (the terminal was resized, or the program resumed).
  void Redraw();
  // The picture cannot be shown now: no key should be acted on.
  bool TooSmall() const { return too_small_ && !text_display_; }

 private:
  // False (and the request for a larger terminal shown) when the terminal is smaller than 40 x 12;
  // else places the picture in it.
  bool LargeEnough(bool again);
  void Write(std::string_view bytes);

  int out_fd_;
  TerminalRenderer renderer_;
  bool text_display_ = true;
  bool too_small_ = false;
  bool output_stopped_ = false;
};

}  // namespace kryvon
