// SPDX-License-Identifier: MIT
// The damage tracker: which rows and cells, palette changes, page flips and cursor marks a look
// reports since the look before it.
#include "console/damage.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "console/screen.h"

namespace kryvon {
namespace {

using Cells = std::set<std::pair<int, int>>;  // (row, column)

// Asks about each cell in turn and collects the damaged ones, so that tests can compare plain
// sets. On the way it checks that the three levels agree: a row is damaged exactly when one of its
// cells is, and there is damage at all exactly when the set is not empty. Every test that calls it
// checks this too.
Cells DamagedCells(const Damage& damage) {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) {
    bool any = false;
    for (int column = 1; column <= kColumns; ++column) {
      if (!damage.Cell(row, column)) continue;
      cells.insert({row, column});
      any = true;
    }
    EXPECT_EQ(damage.Row(row), any) << "row " << row;
  }
  EXPECT_EQ(damage.any(), !cells.empty());
  return cells;
}

// The expected value where damage is merged by rows: one changed cell stands for all the columns
// of its row.
Cells WholeRows(std::initializer_list<int> rows) {
  Cells cells;
  for (int row : rows) {
    for (int column = 1; column <= kColumns; ++column) cells.insert({row, column});
  }
  return cells;
}

// A screen with some text and a box on it, looked at once through the tracker, then changed.
class DamageTest : public ::testing::Test {
 protected:
  // Graphics must be selected first, since a screen in the text display is reported as everything
  // at every look. MENU takes columns 5 to 8 of row 3, so column 6 holds the E that later cases
  // paint again.
  void SetUp() override {
    screen_.SelectGraphics(0, 0);
    screen_.MoveCursor(3, 5);
    screen_.WriteText("MENU");
    screen_.DrawBox(0, 100, 100, 100);  // row 8
  }
  // Takes the view, lets the tracker read it, then ends the frame. Tests that show one frame to
  // two trackers take the view themselves instead. Read the result before the next look through
  // the same tracker, as the tests here do.
  const Damage& Look(DamageTracker& tracker, const CursorMark& mark = {}) {
    const Damage& damage = tracker.Look(screen_.View(mark));
    screen_.EndFrame();
    return damage;
  }

  Screen screen_;
};

TEST_F(DamageTest, FirstLookIsEverythingAndALookWithoutChangesIsNothing) {
  for (const bool cells : {false, true}) {
    DamageTracker tracker(DamagePolicy{.cells = cells});
    const Damage& first = Look(tracker);
    EXPECT_TRUE(first.everything());
    EXPECT_EQ(DamagedCells(first).size(), std::size_t{kRows * kColumns});
    const Damage& second = Look(tracker);
    EXPECT_FALSE(second.everything());
    EXPECT_TRUE(DamagedCells(second).empty());
    // The screen has not changed since the second look, so only the forgetting can make the next
    // one report everything.
    tracker.Forget();
    EXPECT_TRUE(Look(tracker).everything());
  }
}

// The change runs between two looks. The two expectations differ where something is drawn again as
// it was: the row merge still reports the row, the cell merge reports nothing.
struct ChangeCase {
  const char* name;
  std::function<void(Screen&)> change;
  Cells by_rows;   // what the row merge reports
  Cells by_cells;  // what the cell merge reports
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& change) {
  return out << change.name;
}

// DamageTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Changes : public DamageTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(Changes, AreMergedByRowsOrByCells) {
  DamageTracker by_rows(DamagePolicy{});
  DamageTracker by_cells(DamagePolicy{.cells = true});
  // The first look reports everything, so each tracker has it behind it before the change is made.
  Look(by_rows);
  Look(by_cells);
  GetParam().change(screen_);
  // Both trackers read the same view, so any difference between them comes from their policies.
  const FrameView frame = screen_.View({});
  EXPECT_EQ(DamagedCells(by_rows.Look(frame)), GetParam().by_rows);
  EXPECT_EQ(DamagedCells(by_cells.Look(frame)), GetParam().by_cells);
}

// Cells are 8 pixels wide, so x = 9 lies in column 2, as 9 / 8 = 1 counted from zero. The single
// pixel at (9, 101) is just below the line at y = 100 and so changes that cell, while drawing x =
// 8 to 15 at y = 100 repeats the part of the line already there.
INSTANTIATE_TEST_SUITE_P(
    Screen, Changes,
    ::testing::Values(ChangeCase{"OneCharacter", [](Screen& s) { s.PaintCell(3, 6, 'X'); },
                                 WholeRows({3}), Cells{{3, 6}}},
                      ChangeCase{"TheSameCharacterAgain", [](Screen& s) { s.PaintCell(3, 6, 'E'); },
                                 WholeRows({3}), Cells{}},
                      ChangeCase{"ScreenClearedAndDrawnAgainAsItWas",
                                 [](Screen& s) {
                                   // These calls must repeat what SetUp draws. Clearing touches
                                   // all 25 rows, but each cell ends as it was.
                                   s.Clear();
                                   s.MoveCursor(3, 5);
                                   s.WriteText("MENU");
                                   s.DrawBox(0, 100, 100, 100);
                                 },
                                 WholeRows({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}),
                                 Cells{}},
                      ChangeCase{"PixelsOfADrawnCell", [](Screen& s) { s.DrawBox(9, 101, 9, 101); },
                                 WholeRows({8}), Cells{{8, 2}}},
                      ChangeCase{"ADrawnCellDrawnAgainAsItWas",
                                 [](Screen& s) { s.DrawBox(8, 100, 15, 100); }, WholeRows({8}),
                                 Cells{}},
                      ChangeCase{"TwoRows",
                                 [](Screen& s) {
                                   s.PaintCell(3, 5, ' ');
                                   s.PaintCell(20, 80, 'Z');
                                 },
                                 WholeRows({3, 20}), Cells{{3, 5}, {20, 80}}}),
    [](const auto& each) { return std::string(each.param.name); });

TEST_F(DamageTest, APaletteChangeDamagesEveryCellWhereCellsShowColours) {
  DamageTracker coloured(DamagePolicy{.cells = true, .colours = true});
  DamageTracker plain(DamagePolicy{.cells = true});
  Look(coloured);
  Look(plain);
  // No cell is drawn on, so damaged cells can come only from the colours policy. The other tracker
  // still reports that the palette changed.
  screen_.SetPaletteEntry(0, 1);
  const FrameView frame = screen_.View({});
  const Damage& recoloured = coloured.Look(frame);
  EXPECT_TRUE(recoloured.palette_changed());
  EXPECT_FALSE(recoloured.everything());
  EXPECT_EQ(DamagedCells(recoloured).size(), std::size_t{kRows * kColumns});
  const Damage& unchanged = plain.Look(frame);
  EXPECT_TRUE(unchanged.palette_changed());
  EXPECT_TRUE(DamagedCells(unchanged).empty());
  screen_.EndFrame();

  // What changed along with the palette is what was seen: changed back, it is damage again.
  screen_.PaintCell(3, 6, 'X');
  screen_.SetPaletteEntry(0, 2);
  // This look reports every cell because of the palette, but it must also record the X. If it kept
  // the old E as last seen, painting E again would look like no change and the next check would
  // fail.
  Look(coloured);
  screen_.PaintCell(3, 6, 'E');
  EXPECT_EQ(DamagedCells(Look(coloured)), (Cells{{3, 6}}));
}

TEST_F(DamageTest, APageFlipIsEverythingAndSoIsTheTextDisplay) {
  DamageTracker tracker(DamagePolicy{.cells = true});
  Look(tracker);
  // Only the second argument differs from SetUp, and that alone counts as a page flip.
  screen_.SelectGraphics(0, 1);
  const Damage& flipped = Look(tracker);
  EXPECT_TRUE(flipped.page_flipped());
  EXPECT_TRUE(flipped.everything());
  EXPECT_EQ(DamagedCells(flipped).size(), std::size_t{kRows * kColumns});
  EXPECT_FALSE(Look(tracker).any());

  Screen text_display;  // never in graphics
  DamageTracker other;
  // A new tracker reports everything at its first look anyway, so only the second look shows that
  // the text display is never compared.
  other.Look(text_display.View({}));
  EXPECT_TRUE(other.Look(text_display.View({})).everything()) << "nothing of it is kept";
}

TEST_F(DamageTest, TheCursorMarkDamagesTheCellsItStoodOnThenAndNow) {
  const CursorMark at_5{true, 3, 5, false, 15};
  const CursorMark at_7{true, 3, 7, false, 15};
  const CursorMark inserting{true, 3, 7, true, 15};
  for (const bool cells : {false, true}) {
    DamageTracker tracker(DamagePolicy{.cells = cells});
    // Sets the mark that the next look is compared with; its own result is everything and is not
    // used.
    Look(tracker, at_5);
    const Cells row_3 = WholeRows({3});
    // The pixels are left alone: only the mark tells what a cell reads as.
    const Damage& moved = Look(tracker, at_7);
    EXPECT_TRUE(moved.mark_changed());
    // The cell left behind loses the mark and the new one gains it, so both are damaged. The later
    // steps stay in column 7 and damage that cell alone.
    EXPECT_EQ(DamagedCells(moved), cells ? (Cells{{3, 5}, {3, 7}}) : row_3);
    const Damage& reshaped = Look(tracker, inserting);
    EXPECT_TRUE(reshaped.mark_changed());
    EXPECT_EQ(DamagedCells(reshaped), cells ? (Cells{{3, 7}}) : row_3);
    const Damage& hidden = Look(tracker, CursorMark{});
    EXPECT_EQ(DamagedCells(hidden), cells ? (Cells{{3, 7}}) : row_3);
    // Place, shape and colour all differ from the mark before, but neither is shown, so they count
    // as equal.
    const Damage& still_hidden = Look(tracker, CursorMark{false, 9, 9, true, 2});
    EXPECT_FALSE(still_hidden.mark_changed());
    EXPECT_FALSE(still_hidden.any());
  }
}

TEST_F(DamageTest, ACellReadWithItsNeighboursTakesTheirDamage) {
  DamageTracker tracker(DamagePolicy{.cells = true, .neighbours = true});
  Look(tracker);
  // Column 1 has no left neighbour, so this change damages four cells: itself and those above,
  // below and to the right. The one at (10, 40) damages five. Diagonal neighbours are not taken,
  // which gives nine in all.
  screen_.PaintCell(3, 1, 'X');
  screen_.PaintCell(10, 40, 'Y');
  EXPECT_EQ(
      DamagedCells(Look(tracker)),
      (Cells{{2, 1}, {3, 1}, {3, 2}, {4, 1}, {9, 40}, {10, 39}, {10, 40}, {10, 41}, {11, 40}}));
}

}  // namespace
}  // namespace kryvon
