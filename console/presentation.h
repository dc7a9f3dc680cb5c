// SPDX-License-Identifier: MIT
// How the screen reaches the user: window, terminal, snapshots, transcript.
#pragma once

#include <cstdint>

#include "console/picture.h"

namespace kryvon {

// Where the line editor's cursor mark stands while it waits for a key. The mark is also in the
// page's pixels (drawn by exclusive-or); presentations with a cursor of their own may use this
// instead.
struct CursorMark {
  bool shown = false;
  int row = 1;                  // 1..25
  int column = 1;               // 1..80
  bool insert = false;          // lower half block (insert mode) or full block (overwrite mode)
  std::uint8_t attribute = 15;  // the foreground it was drawn with
};

class Screen;

// What is on view, borrowed from the screen for one look: the visible page cell by cell, the live
// palette, the cursor mark, and which cells changed since an earlier look.
class FrameView {
 public:
  bool graphics() const { return graphics_; }  // false: the start-up text display, blank
  const Palette& palette() const { return *palette_; }
  const CursorMark& mark() const { return mark_; }
  // Looks are numbered; a damage tracker (console/damage.h) keeps the number of a presentation's
  // last look, on the same page, to ask what changed since.
  std::uint32_t number() const { return number_; }
  int page() const { return page_; }
  bool RowChangedSince(int row, std::uint32_t seen) const { return row_changed_[row - 1] > seen; }
  // Rows with the same number here, other than 0, hold the same (whatever the looks between):
  // they are the same row of a page that the same calls drew, unchanged since.
  std::uint64_t MadeBy(int row) const { return made_by_[row - 1]; }
  CellWritten Written(int row, int column) const { return written_[Index(row, column)]; }
  // What was written to the 80 cells of a row.
  const CellWritten* WrittenRow(int row) const { return written_ + Index(row, 1); }
  // The pixels of a drawn cell, where the screen keeps them.
  const CellLines& DrawnLines(int row, int column) const {
    if (pending_[row - 1]) MakePixels(row);
    return drawn_lines_[Index(row, column)];
  }
  CellLines Lines(int row, int column) const {
    return written_[Index(row, column)] == kDrawnCell ? DrawnLines(row, column)
                                                      : WrittenLines(row, column);
  }
  // What was drawn on a row since it was last blanked: with WrittenRow, what the row holds.
  const DrawnSteps& Drawn(int row) const { return drawn_[row - 1]; }
  // The text rows [first_row, last_row] into a row-major picture of attributes.
  void Unpack(int first_row, int last_row, Page& picture) const;

 private:
  friend class Screen;
  FrameView() = default;
  static constexpr std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  const Screen* screen_ = nullptr;
  bool graphics_ = false;
  const Palette* palette_ = nullptr;
  CursorMark mark_{};
  std::uint32_t number_ = 0;
  int page_ = 0;
  CellLines WrittenLines(int row, int column) const;
  void MakePixels(int row) const;  // of a row whose drawn pixels are not made yet

  const CellWritten* written_ = nullptr;
  const CellLines* drawn_lines_ = nullptr;
  const std::uint32_t* row_changed_ = nullptr;
  const std::uint64_t* made_by_ = nullptr;
  const DrawnSteps* drawn_ = nullptr;
  const bool* pending_ = nullptr;
};

// Why the console is about to wait.
enum class WaitPoint : std::uint8_t {
  Key,         // before any key is read; the screen may be shown
  EntryStart,  // a line entry starts: prompt written, cursor mark shown
  ReportKey,   // the key wait of a fatal error report or of a break
  Leaving,     // the last picture of the graphics screen, before the program ends
};

class Presentation {
 public:
  virtual ~Presentation() = default;
  // The console is about to wait, or is ending: the picture must be complete now.
  virtual void Show(const FrameView& frame, WaitPoint point) = 0;
  // Returning to the blank start-up text display (ClearScreen before the graphics screen, or the
  // program's end).
  virtual void ShowTextDisplay() {}
  virtual void Bell() {}
};

}  // namespace kryvon
