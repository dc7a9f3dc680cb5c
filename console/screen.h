// SPDX-License-Identifier: MIT
// The screen model: the start-up text display and the 640 x 350 graphics screen (mode 9) with two
// pages, the live palette, the foreground attribute, the text cursor and the last point. Every
// operation here takes arguments that are already valid; the console checks them first.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/font.h"
#include "console/picture.h"
#include "console/presentation.h"
#include "console/types.h"

namespace kryvon {

struct Point {
  int x = 0, y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

inline constexpr Point kScreenCentre{320, 175};

inline constexpr Palette kDefaultPalette{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

class Screen {
 public:
  // `reuse_sequences`: a page drawn by the same calls from a Clear as a page before it is taken
  // from that page instead of drawn again (the menu and the calculation screens come back alike).
  explicit Screen(bool reuse_sequences = true);
  Screen(const Screen&) = delete;  // it points into what it keeps
  Screen& operator=(const Screen&) = delete;

  // State.
  bool graphics() const { return graphics_; }
  int mode() const { return mode_; }
  int colour_switch() const { return 0; }
  int active_page() const { return active_page_; }
  int visible_page() const { return visible_page_; }
  // The pixels of a page, one attribute per byte, row by row (made when asked for).
  const Page& page(int index) const;
  const Page& active() const { return page(active_page_); }
  const Page& visible() const { return page(visible_page_); }
  const Palette& palette() const { return palette_; }
  std::uint8_t foreground() const { return foreground_; }
  int row() const { return row_; }
  int column() const { return column_; }
  Point last_point() const { return last_point_; }
  bool key_labels() const { return key_labels_; }
  std::uint8_t Pixel(int x, int y) const;  // on the active page

  // Mode 9 with the given pages: enters the graphics screen when not in it yet, and resets the
  // palette, the foreground and the viewport. Mode 9 always stores its colour switch as 0.
  void SelectGraphics(int active_page, int visible_page);
  void SetPaletteEntry(int attribute, int colour) {
    palette_[attribute] = static_cast<std::uint8_t>(colour);
  }
  void SetForeground(int attribute) { foreground_ = static_cast<std::uint8_t>(attribute); }
  // Blanks the active page (drawing the key-label line again while it is on), cursor to 1,1.
  void Clear();
  void DrawBox(int x1, int y1, int x2, int y2);
  // The walk of the mode's circle with an integer radius r >= 0.
  void DrawCircle(int cx, int cy, int r);
  void MoveCursor(int row, int column) {
    row_ = row;
    column_ = column;
  }

  // Text output. A character that finds the cursor at the pending column starts a new line first.
  void WriteChar(std::uint8_t code);
  // Each code written as WriteChar does, as its glyph.
  void WriteText(std::string_view codes) {
    // Most texts fit where they go, and are the calls of a page drawn before.
    if (!FollowsWithin(codes)) WriteRuns(codes);
  }
  // Whether the page drawn before writes the same printable codes (none below 32) next, where
  // the cursor is, within the line: then they are written as WriteText would, and true.
  bool FollowsPrintable(std::string_view codes) {
    return followed_ && matched_ < followed_->ops.size() && followed_->ops[matched_].printable &&
           FollowsWithin(codes);
  }
  void NewLine() {
    column_ = 1;
    if (row_ < kViewportLastRow) {
      ++row_;
    } else {
      ScrollDown();
    }
  }
  // Repaints one cell with a glyph in the foreground, without moving the cursor.
  void PaintCell(int row, int column, std::uint8_t code);
  // Exclusive-or of a glyph with the foreground attribute into a cell (the editor's cursor mark).
  void XorCell(int row, int column, std::uint8_t code);

  void SetKeyLabels(bool on);  // switches the flag and redraws row 25 at once

  // What was last written to a cell of a page (row 1..25, column 1..80).
  CellWritten Written(int page, int row, int column) const {
    Settle();
    return pages_[page].written[CellIndex(row, column)];
  }
  // The 14 lines of a cell of a page, eight 4-bit pixels each (the leftmost in the lowest bits).
  CellLines Lines(int page, int row, int column) const;
  // The number of the frame that the next look at the screen sees; every change made now belongs
  // to it. A look ends with EndFrame.
  std::uint32_t frame_number() const { return frame_number_; }
  void EndFrame() {
    Settle();
    ++frame_number_;
  }

  // What presentations look at: the visible page now.
  FrameView View(const CursorMark& mark) const;
  // The text rows [first_row, last_row] of a page into a row-major picture.
  void Unpack(int page, int first_row, int last_row, Page& picture) const;

 private:
  static constexpr int kCellCount = kColumns * kRows;
  static constexpr std::size_t CellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  // A page is stored cell by cell, so that a character touches one small block of memory. Each
  // cell knows what was written to it last; only a drawn cell keeps its pixels, as 14 lines of
  // eight 4-bit pixels: printing and clearing touch no pixels at all, and the row-by-row picture
  // is made only when someone looks at it. Nor are a row's drawn pixels made while nobody has
  // looked at them since the row was blanked: until then its steps say all (the text read from a
  // row known by its steps needs no pixels), and the first look makes them from the steps.
  struct PageStore {
    // Meaningful for drawn cells only, of rows that are not pending: never zeroed.
    mutable std::array<CellLines, kCellCount> lines;
    std::array<CellWritten, kCellCount> written{};
    // The frame in which a cell of each row last changed.
    std::array<std::uint32_t, kRows> row_changed{};
    // For each row, the number of the kept sequence whose page it still is, unchanged since that
    // page was kept or taken; 0 for none.
    std::array<std::uint64_t, kRows> made_by{};
    // What was drawn on each row since it was last blanked.
    std::array<DrawnSteps, kRows> drawn{};
    // The rows whose drawn pixels are not made yet.
    mutable std::array<bool, kRows> pending{};
  };

  // What one call did to the active page. From a Clear until the page is first looked at, the
  // calls are kept as a sequence: the same sequence from a Clear makes the same page.
  struct PageOp {
    enum Kind : std::uint8_t { Blank, Box, Circle, Text, Paint, Xor, Scroll, KeyLabels };
    Kind kind = Blank;
    std::uint8_t attribute = 0;  // the foreground when it was called
    // Blank (a Clear), KeyLabels: a is whether the key labels are on. Box: the corners. Circle: the
    // centre and the radius. Text, Paint, Xor: the row and the column; Paint and Xor: c the code.
    std::int16_t a = 0, b = 0, c = 0, d = 0;
    std::uint32_t text_at = 0;  // Text: its codes in the sequence's text
    std::uint32_t text_size = 0;
    bool printable = false;  // Text: no code below 32 among its codes
    friend bool operator==(const PageOp&, const PageOp&) = default;
  };
  // A sequence seen before and the page it made.
  struct Sequence {
    std::vector<PageOp> ops;
    std::string text;
    std::array<CellWritten, kCellCount> written;
    std::array<DrawnSteps, kRows> drawn;
    std::array<bool, kRows> pending;
    std::vector<std::pair<int, std::array<CellLines, kColumns>>> made_rows;  // not pending
    std::uint64_t used = 0;    // when last taken or kept: the least recently used goes first
    std::uint64_t number = 0;  // each sequence kept has a number of its own
  };
  static constexpr int kSequencesKept = 4;
  static constexpr std::size_t kLongestSequence = 2048;  // calls; a longer one is not kept
  static constexpr std::size_t kLongestText = 16384;

  // The calls on the active page go through here: carried out, or kept for later.
  // Arguments as in PageOp; the foreground is the one now.
  void Do(PageOp::Kind kind, int a = 0, int b = 0, int c = 0, int d = 0,
          std::string_view text = {}) {
    if (recording_ && deferred_ && FollowsCandidate(kind, a, b, c, d, text)) return;
    const PageOp op{kind,
                    foreground_,
                    static_cast<std::int16_t>(a),
                    static_cast<std::int16_t>(b),
                    static_cast<std::int16_t>(c),
                    static_cast<std::int16_t>(d)};
    if (recording_) {
      Record(op, text);
    } else {
      Apply(op, text);
    }
  }
  // The common case while a sequence is followed: the call is the one it has next (then matched).
  bool FollowsCandidate(PageOp::Kind kind, int a, int b, int c, int d, std::string_view text) {
    return followed_ && Continues(*followed_, kind, foreground_, a, b, c, d, text);
  }
  void Record(PageOp op, std::string_view text);
  // Whether `codes` fit in the line where the cursor is and are the next call of the page being
  // followed: then they are matched, the cursor moves past them, and true.
  bool FollowsWithin(std::string_view codes) {
    if (column_ == kPendingColumn ||
        codes.size() > static_cast<std::size_t>(kPendingColumn - column_) || !recording_ ||
        !deferred_ || !FollowsCandidate(PageOp::Text, row_, column_, 0, 0, codes)) {
      return false;
    }
    column_ += static_cast<int>(codes.size());
    return true;
  }
  // WriteText through the line's end, a line at a time.
  void WriteRuns(std::string_view codes);
  // The new line below the viewport's last: the viewport scrolls up.
  void ScrollDown();
  // Whether a kept sequence goes on with this call after the calls matched so far (then matched).
  // Compared field by field as passed, with no call made up in memory first, which would be slower
  // to read back at once.
  bool Continues(const Sequence& sequence, PageOp::Kind kind, std::uint8_t attribute, int a, int b,
                 int c, int d, std::string_view text) {
    if (matched_ >= sequence.ops.size()) return false;
    const PageOp& kept = sequence.ops[matched_];
    // Its text where the sequence's text has got to, when the calls before it were the same.
    if (kept.kind != kind || kept.attribute != attribute || kept.a != a || kept.b != b ||
        kept.c != c || kept.d != d || kept.text_size != text.size() ||
        (!text.empty() &&
         std::memcmp(sequence.text.data() + matched_text_, text.data(), text.size()) != 0)) {
      return false;
    }
    ++matched_;
    matched_text_ += text.size();
    return true;
  }
  bool Continues(const Sequence& sequence, const PageOp& op, std::string_view text) {
    return Continues(sequence, op.kind, op.attribute, op.a, op.b, op.c, op.d, text);
  }
  // Whether a kept sequence begins with the calls matched so far.
  bool BeginsAlike(const Sequence& sequence) const;
  // The calls matched so far become the calls to carry out.
  void TakeUpMatched();
  void Replay();
  void Apply(const PageOp& op, std::string_view text);
  // Before any look at the pages: the calls kept and not carried out yet take effect.
  void Settle() const {
    // The screen is never const itself; only the look at it is.
    if (recording_) const_cast<Screen*>(this)->SettleNow();
  }
  void SettleNow();
  void TakeSequence(Sequence& sequence);
  void KeepSequence();

  void ClearPage(bool key_labels, std::uint8_t attribute);
  void ApplyBox(int x1, int y1, int x2, int y2, std::uint8_t attribute);
  void ApplyCircle(int cx, int cy, int r, std::uint8_t attribute);
  void ApplyText(int row, int column, std::string_view codes, std::uint8_t attribute);
  void ApplyPaint(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    PageStore& store = pages_[active_page_];
    const std::size_t cell = CellIndex(row, column);
    store.written[cell] = GlyphCell(code, attribute);
    Changed(store, cell);
  }
  void ApplyXor(int row, int column, std::uint8_t code, std::uint8_t attribute);
  void ScrollViewport();
  void DrawKeyLabelRow(std::uint8_t attribute);
  void BlankRow(int row);
  void Stamp(PageStore& store, int row_index) {
    store.row_changed[row_index] = frame_number_;
    store.made_by[row_index] = 0;
  }
  void Changed(PageStore& store, std::size_t cell) {
    Stamp(store, static_cast<int>(cell / kColumns));
    unpacked_fresh_[active_page_] = false;
  }
  void RowsChanged(PageStore& store, int first_row, int last_row);
  static void ResetRow(PageStore& store, int row_index) {
    store.drawn[row_index].Reset();
    store.pending[row_index] = true;
  }
  // A cell about to be drawn on becomes a drawn cell: a glyph cell's row takes a step that says
  // which glyph (a blank cell is one that nothing was drawn on since the row was blanked).
  static void Convert(PageStore& store, std::size_t cell) {
    const CellWritten written = store.written[cell];
    if (written == kDrawnCell) return;
    store.written[cell] = kDrawnCell;
    const int row_index = static_cast<int>(cell / kColumns);
    if (written != kBlankCell) {
      Take(store, row_index,
           DrawnStep{DrawnStep::Glyph, 0, static_cast<std::int16_t>(cell % kColumns),
                     static_cast<std::int16_t>(written), 0, 0});
    } else if (!store.pending[row_index]) {
      store.lines[cell].fill(0);
    }
  }
  // A row takes a step: kept as what the row holds and, once its pixels are made, drawn at once.
  // A row with as many steps as are kept has its pixels made and is drawn on at once from then on.
  static void Take(PageStore& store, int row_index, const DrawnStep& step) {
    DrawnSteps& drawn = store.drawn[row_index];
    if (drawn.count == DrawnSteps::kKept && !drawn.unknown) {
      if (store.pending[row_index]) MakePixels(store, row_index, 0);
      drawn.unknown = true;
    }
    drawn.Add(step);
    if (!store.pending[row_index]) Draw(store, row_index, step, 0);
  }
  // Each row from the one of y `top` to the one of y `bottom` (both on the screen) takes `step`.
  static void TakeOnRows(PageStore& store, int top, int bottom, const DrawnStep& step) {
    for (int row = top / kCellHeight; row <= bottom / kCellHeight; ++row) Take(store, row, step);
  }
  // The pixels of a row made from its steps, the ones before its last `moved` scrolls drawn where
  // the row stood then; no longer pending.
  static void MakePixels(const PageStore& store, int row_index, int moved);
  // What a step draws on the drawn cells of a row that stands `moved` rows higher than it did when
  // the step was taken.
  static void Draw(const PageStore& store, int row_index, const DrawnStep& step, int moved);
  void MakePixels(int page, int row_index) const {
    Settle();
    const PageStore& store = pages_[page];
    if (store.pending[row_index]) MakePixels(store, row_index, 0);
  }
  friend class FrameView;

  std::array<PageStore, 2> pages_;
  mutable std::array<std::unique_ptr<Page>, 2> unpacked_;  // made when first asked for
  mutable std::array<bool, 2> unpacked_fresh_{};
  std::uint32_t frame_number_ = 1;
  Palette palette_ = kDefaultPalette;
  bool graphics_ = false;
  int mode_ = 0;
  int active_page_ = 0;
  int visible_page_ = 0;
  std::uint8_t foreground_ = 15;
  int row_ = 1;
  int column_ = 1;
  Point last_point_ = kScreenCentre;
  bool key_labels_ = false;

  bool reuse_sequences_;
  std::vector<Sequence> sequences_;  // at most kSequencesKept
  std::uint64_t uses_ = 0;
  std::uint64_t sequences_numbered_ = 0;
  // The calls on the active page since its last Clear, while it is not looked at yet.
  bool recording_ = false;
  // Not carried out yet: they are the first `matched_` calls of the kept sequence `followed_`
  // (none at the Clear), with `matched_text_` bytes of its text.
  bool deferred_ = false;
  const Sequence* followed_ = nullptr;
  std::size_t matched_ = 0;
  std::size_t matched_text_ = 0;
  // Once carried out: the calls, to be kept as a sequence at the first look.
  std::vector<PageOp> log_;
  std::string log_text_;
};

// Printing is most of what the screen does: these two are inline.
inline void Screen::PaintCell(int row, int column, std::uint8_t code) {
  if (recording_) {
    Do(PageOp::Paint, row, column, code);
  } else {
    ApplyPaint(row, column, code, foreground_);
  }
}

inline void Screen::WriteChar(std::uint8_t code) {
  if (column_ == kPendingColumn) NewLine();
  PaintCell(row_, column_, code);
  ++column_;
}

}  // namespace kryvon
