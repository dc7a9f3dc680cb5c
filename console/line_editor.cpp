// SPDX-License-Identifier: MIT
#include "console/line_editor.h"

#include <algorithm>
#include <cstddef>

namespace kryvon {
namespace {

// Edits one line in place on the screen, key by key. Run fetches a key, lifts the cursor mark,
// lets Act carry the key out through the key table or its switch, and puts the mark back. Edits
// change line_ and cursor_ first and then call Redraw from the first changed index. Positions are
// indexes into the line; CellOf turns them into screen cells through field_start_, which drops by
// one row's width at each scroll, so a cell computed before a scroll is stale after it.
constexpr int kGroupSize = 16;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalfBlock = 220;

// ASCII only, whatever the locale: bytes above 127 separate words just as blanks and punctuation
// do.
bool IsWordCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What a key does to the insert flag before its action.
enum class InsertFlag : std::uint8_t { Unchanged, Cleared, Switched };
// A key's action where it is a plain mapping; Edit: the rule in LineEditor::Act's switch.
enum class Does : std::uint8_t { Edit, Ends, Bell, Nothing };

struct KindRow {
  KeyKind kind;
  InsertFlag insert;
  Does does;
  LineEditor::End ends = LineEditor::End::Line;  // with Does::Ends
};

using enum KeyKind;
using enum InsertFlag;
using enum Does;

// The editor's key table: one row per kind, in the enum's order (checked below).
constexpr KindRow kKindRows[] = {
    {Character, Unchanged, Edit},
    {Enter, Unchanged, Ends, LineEditor::End::Line},
    {Backspace, Unchanged, Edit},
    {Delete, Unchanged, Edit},
    {Left, Cleared, Edit},
    {Right, Cleared, Edit},
    {Home, Cleared, Edit},
    {End, Cleared, Edit},
    {CtrlLeft, Cleared, Edit},
    {CtrlRight, Cleared, Edit},
    {CtrlEnd, Cleared, Edit},
    {Escape, Cleared, Edit},
    {Insert, Switched, Nothing},
    {Tab, Unchanged, Edit},
    {CtrlT, Unchanged, Edit},
    {CtrlJ, Cleared, Nothing},
    {Break, Unchanged, Edit},
    {Function, Unchanged, Nothing},
    {Up, Unchanged, Bell},
    {Down, Unchanged, Bell},
    {CtrlHome, Unchanged, Bell},
    {CtrlPageDown, Unchanged, Bell},
    {PageUp, Unchanged, Bell},
    {PageDown, Unchanged, Bell},
    {CtrlPageUp, Unchanged, Bell},
    {ShiftTab, Unchanged, Bell},
    {CtrlPrintScreen, Unchanged, Bell},
    {Ctrl2, Unchanged, Bell},
    {CtrlG, Unchanged, Bell},
    {CtrlL, Unchanged, Bell},
    {CtrlCaret, Unchanged, Bell},
    {CtrlUnderscore, Unchanged, Bell},
    {Alt, Unchanged, Bell},
    {ModifiedFunction, Unchanged, Bell},
    {Other, Unchanged, Nothing},
    {EndOfInput, Unchanged, Ends, LineEditor::End::EndOfInput},
    {Quit, Unchanged, Ends, LineEditor::End::Quit},
    {Interrupted, Unchanged, Nothing},
};

// Act indexes the table by the numeric value of the kind, so a missing or swapped row would give a
// key another key's action.
static_assert(OneRowPerKind(kKindRows), "kKindRows holds every KeyKind once, in the enum's order");

}  // namespace

// A pending column is resolved before field_start_ is computed, since the field must start in a
// real cell. Row 3, column 5 gives 2 * 80 + 4 = 164.
LineEditor::LineEditor(Ports ports) : ports_(std::move(ports)), screen_(ports_.screen) {
  if (screen_.column() == kPendingColumn) {
    screen_.NewLine();
    screen_.PaintCell(screen_.row(), 1, ' ');
  }
  field_start_ = static_cast<long>(screen_.row() - 1) * kColumns + (screen_.column() - 1);
}

// With field_start_ 164, index 80 is linear cell 244: row 244 / 80 + 1 = 4, column 244 % 80 + 1 =
// 5.
LineEditor::Cell LineEditor::CellOf(int index) const {
  const long linear = field_start_ + index;
  return Cell{static_cast<int>(linear / kColumns) + 1, static_cast<int>(linear % kColumns) + 1};
}

void LineEditor::ScrollToShow(int index) {
  // A field that starts on row 25 (below the viewport) may use that row.
  auto beyond_viewport = [this](int i) {
    const int row = CellOf(i).row;
    return row > kViewportLastRow && !(row == kRows && field_start_ >= kViewportLastRow * kColumns);
  };
  while (beyond_viewport(index)) {
    screen_.MoveCursor(kViewportLastRow, 1);
    screen_.NewLine();
    // The text has moved up one row, so the same index must now map one row higher.
    field_start_ -= kColumns;
  }
}

// Cells before `from` are taken to be right already. The loop runs to the longer of the new and
// the shown length: deleting at index 4 of ten characters repaints 4 to 8 and blanks 9.
void LineEditor::Redraw(int from) {
  const int length = static_cast<int>(line_.size());
  for (int index = from; index < std::max(length, shown_length_); ++index) {
    ScrollToShow(index);
    const Cell cell = CellOf(index);
    if (cell.row < 1) continue;  // scrolled off the top
    screen_.PaintCell(cell.row, cell.column,
                      index < length ? static_cast<std::uint8_t>(line_[index]) : ' ');
  }
  shown_length_ = length;
}

// Showing and hiding are the same XOR, so calls must alternate with cursor_ and insert_ unchanged
// between showing and hiding; otherwise the second XOR would hit another cell or use another block
// shape.
void LineEditor::ToggleMark() {
  ScrollToShow(cursor_);
  const Cell cell = CellOf(cursor_);
  CursorMark& mark = ports_.mark;
  if (!mark.shown) {
    if (cell.column == 1 && cursor_ == static_cast<int>(line_.size()) && cell.row >= 1) {
      // The cursor stands after the line in a fresh row: that cell shows a blank.
      screen_.PaintCell(cell.row, cell.column, ' ');
    }
    mark = CursorMark{true, cell.row, cell.column, insert_, screen_.foreground()};
  } else {
    mark.shown = false;
  }
  if (cell.row >= 1) screen_.XorCell(cell.row, cell.column, insert_ ? kLowerHalfBlock : kFullBlock);
}

// The held key was read before anything still in the source, so it goes first to keep the typing
// order.
Key LineEditor::NextKey() {
  if (held_) {
    const Key key = *held_;
    held_.reset();
    return key;
  }
  return ports_.keys.ReadKey();
}

// All or nothing: the resulting length is checked before the line is touched, so a refused group
// leaves line and cursor as they were. Overtyping three characters at index 8 of ten replaces two
// and adds one, giving eleven.
bool LineEditor::Enter(const Text& characters) {
  const std::size_t count = characters.size();
  const std::size_t replaced =
      insert_ ? 0 : std::min(count, line_.size() - static_cast<std::size_t>(cursor_));
  if (line_.size() + count - replaced > kMaxLineLength) {
    ports_.bell();
    return false;
  }
  const int from = cursor_;
  line_.replace(static_cast<std::size_t>(cursor_), replaced, characters);
  cursor_ += static_cast<int>(count);
  Redraw(from);
  return true;
}

std::optional<LineEditor::End> LineEditor::Act(Key key) {
  const KindRow& row = kKindRows[static_cast<std::size_t>(key.kind)];
  // The flag changes before the action, so an edit in the switch already sees the new value.
  if (row.insert == Cleared) insert_ = false;
  if (row.insert == Switched) insert_ = !insert_;
  switch (row.does) {
    case Ends:
      return row.ends;
    case Bell:
      ports_.bell();
      return std::nullopt;
    case Nothing:
      return std::nullopt;
    case Edit:
      break;
  }
  const int length = static_cast<int>(line_.size());
  switch (key.kind) {
    case Character: {
      Text group(1, static_cast<char>(key.code));
      // Characters already waiting join the group and cost one redraw together; asking KeyWaiting
      // first keeps ReadKey from blocking here.
      while (static_cast<int>(group.size()) < kGroupSize && ports_.keys.KeyWaiting()) {
        const Key next = ports_.keys.ReadKey();
        if (next.kind != Character) {
          // This key has left the source and would be lost if not kept. The slot is free, because
          // NextKey empties it before Act runs.
          held_ = next;
          break;
        }
        group.push_back(static_cast<char>(next.code));
      }
      Enter(group);
      break;
    }
    case Backspace:
      if (cursor_ > 0) {
        line_.erase(static_cast<std::size_t>(--cursor_), 1);
        Redraw(cursor_);
      } else if (length > 0) {
        // At the start of the line there is nothing to the left, so the first character goes
        // instead and the cursor stays at 0.
        line_.erase(0, 1);
        Redraw(0);
      }
      break;
    case Delete:
      if (cursor_ < length) {
        line_.erase(static_cast<std::size_t>(cursor_), 1);
        Redraw(cursor_);
      }
      break;
    case Left:
      if (cursor_ > 0) --cursor_;
      break;
    case Right:
      if (cursor_ < length) {
        ++cursor_;
      } else {
        // Past the end, Right types a blank, subject to the same length limit and bell as any
        // character.
        Enter(" ");
      }
      break;
    case Home:
      cursor_ = 0;
      break;
    // Qualified because plain End names the nested enum inside this class.
    case KeyKind::End:
      cursor_ = length;
      break;
    // Skips separators, then the word before them: in "ab, cd" the cursor goes from 6 to 4, then
    // to 0.
    case CtrlLeft:
      while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      break;
    // The mirror order, word first and then separators, lands on the start of the next word or the
    // end of the line: in "ab, cd" from 0 to 4, then to 6.
    case CtrlRight:
      while (cursor_ < length && IsWordCharacter(line_[cursor_])) ++cursor_;
      while (cursor_ < length && !IsWordCharacter(line_[cursor_])) ++cursor_;
      break;
    case CtrlEnd:
      line_.erase(static_cast<std::size_t>(cursor_));
      Redraw(cursor_);
      break;
    case Escape:
      line_.clear();
      cursor_ = 0;
      Redraw(0);
      break;
    case Tab:
      // Stops count from the start of the line, not the screen column: index 5 gets three blanks,
      // index 8 gets eight. When overtyping, the blanks replace characters.
      Enter(Text(static_cast<std::size_t>(8 - cursor_ % 8), ' '));
      break;
    case CtrlT:
      screen_.SetKeyLabels(!screen_.key_labels());
      break;
    case Break:
      // Run places the text cursor from cursor_, so this puts it after the whole line.
      cursor_ = static_cast<int>(line_.size());
      return End::Break;
    default:
      break;  // the kinds whose rows say all they do
  }
  return std::nullopt;
}

void LineEditor::PlaceTextCursor() {
  ScrollToShow(cursor_);
  const Cell cell = CellOf(cursor_);
  screen_.MoveCursor(std::max(cell.row, 1), cell.column);
}

// Expects the mark hidden on entry and leaves it hidden on return. An Interrupted key changes
// nothing, so the loop simply waits again.
LineEditor::Result LineEditor::Run() {
  ToggleMark();
  ports_.show(WaitPoint::EntryStart);
  for (;;) {
    // Shown only when the read is about to wait; keys already at hand are worked off first.
    if (!held_ && !ports_.keys.KeyWaiting()) ports_.show(WaitPoint::Key);
    const Key key = NextKey();
    // Hides the mark before Act can move the cursor, switch the insert flag or repaint the cell.
    ToggleMark();
    if (const std::optional<End> end = Act(key)) {
      // A report that follows starts below the cursor's row, so a wrapped line stays whole.
      if (*end != End::Quit) PlaceTextCursor();
      return Result{*end, line_};
    }
    ToggleMark();
  }
}

}  // namespace kryvon
