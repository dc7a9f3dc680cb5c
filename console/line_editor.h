// The keyboard line editor: edits one line of up to 255 characters in the entry field that starts
// at the text cursor, until Enter.
#pragma once

#include <optional>

#include "console/console.h"

namespace kryvon {

class LineEditor {
 public:
  explicit LineEditor(Console& console);
  // Returns the line when Enter is pressed. A break, the end of piped input or a request to quit
  // ends the program instead.
  Text Run();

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
  void Act(Key key);
  [[noreturn]] void Break();

  Console& console_;
  Screen& screen_;
  Text line_;
  int cursor_ = 0;
  bool insert_ = false;
  long field_start_ =
      0;  // linear cell number of the field's first cell: (row - 1) * 80 + column - 1
  int shown_length_ = 0;  // cells that show the line
  bool done_ = false;
  std::optional<Key> held_;  // a key read while collecting a group of characters
};

}  // namespace kryvon
