// SPDX-License-Identifier: MIT
#include "console/damage.h"

#include <algorithm>

namespace kryvon {
namespace {

// Works out what a presentation must draw again by comparing each frame with what the tracker
// remembers of the one before. Look clears the last result and sets the flags, then damages either
// every row or just the changed rows or cells and those under the old and new cursor mark.
// Remember comes last, because the comparisons need the old values. Look returns the tracker's own
// Damage, so the next Look overwrites it.
bool SameMark(const CursorMark& a, const CursorMark& b) {
  // Two hidden marks count as the same wherever they stand, so moving a hidden mark damages
  // nothing.
  if (!a.shown || !b.shown) return a.shown == b.shown;
  return a.row == b.row && a.column == b.column && a.insert == b.insert &&
         a.attribute == b.attribute;
}

constexpr std::size_t Index(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

}  // namespace

DamageTracker::DamageTracker(DamagePolicy policy) : policy_(policy) {
  if (policy_.cells) {
    seen_cells_.reset(new SeenCells);  // the pixels left unset
    seen_cells_->written.fill(kBlankCell);
  }
}

const Damage& DamageTracker::Look(const FrameView& frame) {
  Damage& damage = damage_;
  damage.rows_.reset();
  for (auto& row : damage.cells_) row.reset();
  damage.page_flipped_ = seen_ && seen_page_ != frame.page();
  damage.palette_changed_ = seen_ && seen_palette_ != frame.palette();
  damage.mark_changed_ = seen_ && !SameMark(seen_mark_, frame.mark());
  damage.everything_ = !seen_ || damage.page_flipped_ || !frame.graphics();
  if (damage.everything_ || (policy_.colours && damage.palette_changed_)) {
    for (int row = 1; row <= kRows; ++row) {
      damage.DamageRow(row);
      if (policy_.cells && frame.graphics()) CompareRow(frame, row);  // the copy kept up to date
    }
  } else {
    for (int row = 1; row <= kRows; ++row) {
      if (!frame.RowChangedSince(row, seen_number_)) continue;
      if (policy_.cells) {
        CompareRow(frame, row);
      } else {
        damage.DamageRow(row);
      }
    }
    if (damage.mark_changed_) {
      for (const CursorMark& mark : {seen_mark_, frame.mark()}) {
        if (!mark.shown) continue;
        if (policy_.cells) {
          damage.DamageCell(mark.row, mark.column);
        } else {
          damage.DamageRow(mark.row);
        }
      }
    }
    if (policy_.neighbours) SpreadToNeighbours();
  }
  Remember(frame);
  return damage;
}

void DamageTracker::Seen(const FrameView& frame) {
  // Remember does not touch the copy of the cells, so by cells a full Look is needed; it also
  // replaces the damage an earlier Look returned.
  if (policy_.cells) {
    Look(frame);  // the copy of the cells kept up to date
    return;
  }
  Remember(frame);
}

void DamageTracker::Remember(const FrameView& frame) {
  // A frame off the graphics screen leaves this false, so the next frame is damaged whole.
  seen_ = frame.graphics();
  seen_number_ = frame.number();
  seen_page_ = frame.page();
  seen_palette_ = frame.palette();
  seen_mark_ = frame.mark();
}

// Damages the cells of the row that differ from the copy, and brings the copy up to date.
void DamageTracker::CompareRow(const FrameView& frame, int row) {
  const CellWritten* written = frame.WrittenRow(row);
  std::array<CellWritten, kColumns* kRows>& seen_written = seen_cells_->written;
  std::array<CellLines, kColumns* kRows>& seen_lines = seen_cells_->lines;
  for (int column = 1; column <= kColumns; ++column) {
    const std::size_t cell = Index(row, column);
    const CellWritten now = written[column - 1];
    const bool drawn = now == kDrawnCell;
    // The saved pixels are read only when the copy already says kDrawnCell, and that mark is
    // stored together with its pixels; so the constructor can leave them unset.
    if (now == seen_written[cell] &&
        (!drawn || frame.DrawnLines(row, column) == seen_lines[cell])) {
      continue;
    }
    seen_written[cell] = now;
    if (drawn) seen_lines[cell] = frame.DrawnLines(row, column);
    damage_.DamageCell(row, column);
  }
}

void DamageTracker::SpreadToNeighbours() {
  // Spreading from a copy keeps the damage to one step; otherwise row 2 would pass on what it had
  // just received from row 1, and so on down the screen.
  const std::array<std::bitset<kColumns>, kRows> own = damage_.cells_;
  for (int row = 1; row <= kRows; ++row) {
    const std::bitset<kColumns>& cells = own[static_cast<std::size_t>(row - 1)];
    if (cells.none()) continue;
    // Bits shifted past either end drop out, so the first and last columns need no check.
    const std::bitset<kColumns> beside = cells | cells << 1 | cells >> 1;
    for (int other : {row - 1, row, row + 1}) {
      if (other < 1 || other > kRows) continue;
      // Diagonal cells stay out: damage at row 3, column 5 adds columns 4 and 6 in row 3, and
      // column 5 in rows 2 and 4.
      damage_.cells_[static_cast<std::size_t>(other - 1)] |= other == row ? beside : cells;
      damage_.rows_.set(static_cast<std::size_t>(other - 1));
    }
  }
}

}  // namespace kryvon
