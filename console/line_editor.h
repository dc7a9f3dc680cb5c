// SPDX-License-Identifier: MIT
// The keyboard line editor: edits one line of up to 255 characters in the entry field that starts
// at the text cursor, until Enter or another end of the entry. It knows nothing of ending the
// program: it says how the entry ended, and its caller decides.
#pragma once

#include <functional>
#include <optional>

#include "console/key_source.h"
#include "console/presentation.h"
#include "console/screen.h"

namespace kryvon {

class LineEditor {
 public:
  // What the editor works with.
  struct Ports {
    Screen& screen;
    KeySource& keys;
    CursorMark& mark;  // where the cursor mark stands, for the presentations
    std::function<void()> bell;
    std::function<void(WaitPoint)> show;  // the picture is complete: show it
  };

  enum class End : std::uint8_t {
    Line,        // Enter: the line is taken, the text cursor at the edit cursor
    Break,       // Ctrl-C or Ctrl-Break: the text cursor after the end of the line
    EndOfInput,  // piped input ran out: the text cursor at the edit cursor
    Quit,        // the window was closed or the process was told to end
  };
  struct Result {
    End end = End::Line;
    Text line;
  };

  explicit LineEditor(Ports ports);
  Result Run();

 private:
  struct Cell {
    int row = 1, column = 1;
  };
  Cell CellOf(int index) const;
  // Scrolls the viewport until the cell of `index` is on it; the entry field moves up.
  void ScrollToShow(int index);
  // Writes the cells from `from` to the end of the line, and blanks what the line covered before.
  void Redraw(int from);
  void ToggleMark();
  // Moves the text cursor to the cell of the edit cursor.
  void PlaceTextCursor();
  Key NextKey();
  bool Enter(const Text& characters);  // typed characters at the cursor; false when refused
  // Carries out one key; the end of the entry when the key ends it.
  std::optional<End> Act(Key key);

  Ports ports_;
  Screen& screen_;
  Text line_;
  int cursor_ = 0;
  bool insert_ = false;
  // Linear cell number of the field's first cell: (row - 1) * 80 + column - 1.
  long field_start_ = 0;
  int shown_length_ = 0;     // cells that show the line
  std::optional<Key> held_;  // a key read while collecting a group of characters
};

}  // namespace kryvon
