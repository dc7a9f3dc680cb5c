// SPDX-License-Identifier: MIT
#include "console/line_editor.h"

#include <algorithm>

namespace kryvon {
namespace {

constexpr int kGroupSize = 16;
constexpr int kViewportLastRow = 24;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalfBlock = 220;

bool IsWordCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Keys after which the editor is back in overwrite mode.
bool ClearsInsert(KeyKind kind) {
  switch (kind) {
    case KeyKind::Left:
    case KeyKind::Right:
    case KeyKind::Home:
    case KeyKind::End:
    case KeyKind::CtrlLeft:
    case KeyKind::CtrlRight:
    case KeyKind::CtrlEnd:
    case KeyKind::Escape:
    case KeyKind::CtrlJ:
      return true;
    default:
      return false;
  }
}

}  // namespace

LineEditor::LineEditor(Ports ports) : ports_(std::move(ports)), screen_(ports_.screen) {
  if (screen_.column() == kPendingColumn) {
    screen_.NewLine();
    screen_.PaintCell(screen_.row(), 1, ' ');
  }
  field_start_ = static_cast<long>(screen_.row() - 1) * kColumns + (screen_.column() - 1);
}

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
    field_start_ -= kColumns;
  }
}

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

Key LineEditor::NextKey() {
  if (held_) {
    const Key key = *held_;
    held_.reset();
    return key;
  }
  return ports_.keys.ReadKey();
}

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
  if (ClearsInsert(key.kind)) insert_ = false;
  const int length = static_cast<int>(line_.size());
  switch (key.kind) {
    case KeyKind::Character: {
      Text group(1, static_cast<char>(key.code));
      while (static_cast<int>(group.size()) < kGroupSize && ports_.keys.KeyWaiting()) {
        const Key next = ports_.keys.ReadKey();
        if (next.kind != KeyKind::Character) {
          held_ = next;
          break;
        }
        group.push_back(static_cast<char>(next.code));
      }
      Enter(group);
      break;
    }
    case KeyKind::Enter:
      return End::Line;
    case KeyKind::Backspace:
      if (cursor_ > 0) {
        line_.erase(static_cast<std::size_t>(--cursor_), 1);
        Redraw(cursor_);
      } else if (length > 0) {
        line_.erase(0, 1);
        Redraw(0);
      }
      break;
    case KeyKind::Delete:
      if (cursor_ < length) {
        line_.erase(static_cast<std::size_t>(cursor_), 1);
        Redraw(cursor_);
      }
      break;
    case KeyKind::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyKind::Right:
      if (cursor_ < length) {
        ++cursor_;
      } else {
        Enter(" ");
      }
      break;
    case KeyKind::Home:
      cursor_ = 0;
      break;
    case KeyKind::End:
      cursor_ = length;
      break;
    case KeyKind::CtrlLeft:
      while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      break;
    case KeyKind::CtrlRight:
      while (cursor_ < length && IsWordCharacter(line_[cursor_])) ++cursor_;
      while (cursor_ < length && !IsWordCharacter(line_[cursor_])) ++cursor_;
      break;
    case KeyKind::CtrlEnd:
      line_.erase(static_cast<std::size_t>(cursor_));
      Redraw(cursor_);
      break;
    case KeyKind::Escape:
      line_.clear();
      cursor_ = 0;
      Redraw(0);
      break;
    case KeyKind::Insert:
      insert_ = !insert_;
      break;
    case KeyKind::Tab:
      Enter(Text(static_cast<std::size_t>(8 - cursor_ % 8), ' '));
      break;
    case KeyKind::CtrlT:
      screen_.SetKeyLabels(!screen_.key_labels());
      break;
    case KeyKind::Break:
      cursor_ = static_cast<int>(line_.size());
      return End::Break;
    case KeyKind::EndOfInput:
      return End::EndOfInput;
    case KeyKind::Quit:
      return End::Quit;
    case KeyKind::Up:
    case KeyKind::Down:
    case KeyKind::CtrlHome:
    case KeyKind::CtrlPageDown:
    case KeyKind::PageUp:
    case KeyKind::PageDown:
    case KeyKind::CtrlPageUp:
    case KeyKind::ShiftTab:
    case KeyKind::CtrlPrintScreen:
    case KeyKind::Ctrl2:
    case KeyKind::CtrlG:
    case KeyKind::CtrlL:
    case KeyKind::CtrlCaret:
    case KeyKind::CtrlUnderscore:
    case KeyKind::Alt:
    case KeyKind::ModifiedFunction:
      ports_.bell();
      break;
    case KeyKind::CtrlJ:
    case KeyKind::Function:
    case KeyKind::Other:
    case KeyKind::Interrupted:
      break;
  }
  return std::nullopt;
}

void LineEditor::PlaceTextCursor() {
  ScrollToShow(cursor_);
  const Cell cell = CellOf(cursor_);
  screen_.MoveCursor(std::max(cell.row, 1), cell.column);
}

LineEditor::Result LineEditor::Run() {
  ToggleMark();
  ports_.show(WaitPoint::EntryStart);
  for (;;) {
    if (!held_ && !ports_.keys.KeyWaiting()) ports_.show(WaitPoint::Key);
    const Key key = NextKey();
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
