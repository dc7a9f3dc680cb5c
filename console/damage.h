// SPDX-License-Identifier: MIT
// What changed on view since a presentation last looked: which rows and cells, the palette, a page
// flip, the cursor mark. Each presentation owns a tracker, looks at every frame through it, and
// draws only what it reports.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "console/presentation.h"

namespace kryvon {

// How the damage of a look is merged.
struct DamagePolicy {
  // By cells: each cell of a row the screen changed is compared with a copy of what was seen, so
  // that a cell written again as it was (a screen drawn again) is no damage. Otherwise by rows, as
  // the screen notes them.
  bool cells = false;
  // Cells are shown in the palette's colours: a palette change damages every cell.
  bool colours = false;
  // A cell reads with the pixels of the four cells beside it: their damage is its own.
  bool neighbours = false;
};

// What changed in one look since the look before it.
class Damage {
 public:
  // Nothing was seen before on this page: the first look, the other page shown, the graphics
  // screen entered again, or a Forget. Every cell is damaged.
  bool everything() const { return everything_; }
  bool page_flipped() const { return page_flipped_; }
  bool palette_changed() const { return palette_changed_; }
  // The cursor mark was shown, hidden, moved or reshaped; the cells it stood on, then and now,
  // are damaged (a presentation reads a cell without the mark).
  bool mark_changed() const { return mark_changed_; }
  bool any() const { return rows_.any(); }
  bool Row(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }
  bool Cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

 private:
  friend class DamageTracker;
  void DamageCell(int row, int column) {
    cells_[static_cast<std::size_t>(row - 1)].set(static_cast<std::size_t>(column - 1));
    rows_.set(static_cast<std::size_t>(row - 1));
  }
  void DamageRow(int row) {
    cells_[static_cast<std::size_t>(row - 1)].set();
    rows_.set(static_cast<std::size_t>(row - 1));
  }

  bool everything_ = false;
  bool page_flipped_ = false;
  bool palette_changed_ = false;
  bool mark_changed_ = false;
  std::bitset<kRows> rows_;
  std::array<std::bitset<kColumns>, kRows> cells_{};
};

class DamageTracker {
 public:
  explicit DamageTracker(DamagePolicy policy = {});

  // What changed in `frame` since the last look; from now on `frame` is what was seen. A frame of
  // the start-up text display is everything, and nothing of it is kept.
  const Damage& Look(const FrameView& frame);
  // From now on `frame` is what was seen, as after a Look, for a look whose damage nobody reads.
  void Seen(const FrameView& frame);
  // What was seen is gone (the picture was blanked): the next look is everything.
  void Forget() { seen_ = false; }

 private:
  void Remember(const FrameView& frame);
  void CompareRow(const FrameView& frame, int row);
  void SpreadToNeighbours();

  DamagePolicy policy_;
  Damage damage_;
  bool seen_ = false;  // the fields below describe a look at the graphics screen
  std::uint32_t seen_number_ = 0;
  int seen_page_ = 0;
  Palette seen_palette_{};
  CursorMark seen_mark_{};
  // By cells: what was written to each cell at the last look, and the pixels of the drawn ones
  // (only theirs are read).
  struct SeenCells {
    std::array<CellWritten, kColumns * kRows> written;
    std::array<CellLines, kColumns * kRows> lines;
  };
  std::unique_ptr<SeenCells> seen_cells_;
};

}  // namespace kryvon
