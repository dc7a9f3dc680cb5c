// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace kryvon {
namespace {

// A glyph row (bit 7 the leftmost pixel) as a line mask: 0xF in the nibble of each set pixel.
constexpr auto kLineMask = [] {
  std::array<std::uint32_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      // Pixel 0 goes to the lowest nibble, so the bit order turns round: bits 0xC0, the two
      // leftmost pixels, give 0x000000FF.
      if (bits & (0x80 >> pixel)) table[bits] |= std::uint32_t{0xF} << (4 * pixel);
    }
  }
  return table;
}();

// Two 4-bit pixels of a byte spread to two bytes, the low nibble first.
constexpr auto kPixelPair = [] {
  std::array<std::uint16_t, 256> table{};
  // The low nibble, the left pixel, lands in the low byte: pair 0x4F gives 0x040F.
  for (int pair = 0; pair < 256; ++pair)
    table[pair] = static_cast<std::uint16_t>((pair & 0xF) | ((pair >> 4) << 8));
  return table;
}();

// Times an attribute of 0..15 this repeats it in all eight nibbles without a carry: 5 gives
// 0x55555555.
constexpr std::uint32_t kEveryNibble = 0x11111111u;

// Scales a vertical distance by the mode's aspect, 187/256.
constexpr int ScaleVertical(int v) {
  // Adding 128 before the division rounds to the nearest line for v >= 0: 3 gives 689 / 256 = 2. A
  // negative v would round differently, so callers scale the distance and then add or subtract it.
  return (187 * v + 128) / 256;
}

// The pixels of the mode's circle with an integer radius r >= 0, in the order it sets them.
template <typename Put>
void WalkCircle(int cx, int cy, int r, Put put) {
  int x = 0;
  int y = r;
  // The midpoint walk of one eighth of the circle, mirrored into the other seven; d tells whether
  // the next step right must also step down. With r = 3 the pairs (x, y) are (0, 3), (1, 3), (2,
  // 2), and d runs -2, 1, 2.
  int d = 1 - r;
  for (;;) {
    const int sy = ScaleVertical(y);
    const int sx = ScaleVertical(x);
    // The mirrored points coincide on the axes and the diagonal, and a radius of 0 puts the centre
    // eight times. So `put` must give the same result when repeated: storing a colour does, an
    // exclusive-or would not.
    put(cx + x, cy + sy);
    put(cx - x, cy + sy);
    put(cx + x, cy - sy);
    put(cx - x, cy - sy);
    put(cx + y, cy + sx);
    put(cx - y, cy + sx);
    put(cx + y, cy - sx);
    put(cx - y, cy - sx);
    if (x >= y) break;
    // y drops before x grows, and both terms use the values from before their own step. The test
    // above guarantees x < y here, so y never goes below 0.
    if (d >= 0) {
      d = d - 2 * y + 2;
      --y;
    }
    d = d + 2 * x + 3;
    ++x;
  }
}

// A glyph row (bit 7 the leftmost pixel) as eight bytes of 0xFF for set pixels, 0 for the others.
constexpr auto kByteMask = [] {
  std::array<std::uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      // The leftmost pixel takes the lowest byte, the first in memory on a little-endian machine,
      // which is the order in which Unpack copies the word out. Bits 0x81 give 0xFF000000000000FF.
      if (bits & (0x80 >> pixel)) table[bits] |= std::uint64_t{0xFF} << (8 * pixel);
    }
  }
  return table;
}();

CellLines GlyphLines(std::uint8_t code, std::uint8_t attribute) {
  CellLines lines;
  const Glyph& glyph = kFont[code];
  // Unset pixels come out as attribute 0, not as what was there before: a glyph covers its whole
  // cell.
  const std::uint32_t colour = kEveryNibble * attribute;
  for (int line = 0; line < kCellHeight; ++line) lines[line] = kLineMask[glyph[line]] & colour;
  return lines;
}

}  // namespace

Screen::Screen(bool reuse_sequences) : reuse_sequences_(reuse_sequences) {
  sequences_.reserve(kSequencesKept);  // never moved: followed_ points into it
}

const Page& Screen::page(int index) const {
  // Settling comes before the freshness test, because carrying out the kept calls can itself make
  // the unpacked picture stale.
  Settle();
  if (!unpacked_[index]) unpacked_[index] = std::make_unique<Page>();
  if (!unpacked_fresh_[index]) {
    Unpack(index, 1, kRows, *unpacked_[index]);
    unpacked_fresh_[index] = true;
  }
  // The reference stays valid for the screen's life, but its contents are rewritten by the next
  // call that finds the page changed.
  return *unpacked_[index];
}

CellLines Screen::Lines(int page, int row, int column) const {
  Settle();
  const PageStore& store = pages_[page];
  const std::size_t cell = CellIndex(row, column);
  const CellWritten written = store.written[cell];
  if (written == kDrawnCell) {
    // The row may still be known by its steps alone, and then `lines` holds leftovers; the pixels
    // have to be made before the cell is read.
    MakePixels(page, row - 1);
    return store.lines[cell];
  }
  if (IsGlyphCell(written)) return GlyphLines(GlyphCode(written), GlyphAttribute(written));
  return CellLines{};
}

void Screen::Unpack(int page, int first_row, int last_row, Page& picture) const {
  Settle();
  const PageStore& store = pages_[page];
  for (int row = first_row; row <= last_row; ++row) {
    // Done once for the whole row, so that the cells below can read `lines` directly. It costs
    // nothing when the row's pixels are made already.
    MakePixels(page, row - 1);
    for (int column = 1; column <= kColumns; ++column) {
      std::uint8_t* out = picture.data() +
                          static_cast<std::size_t>((row - 1) * kCellHeight) * kScreenWidth +
                          static_cast<std::size_t>((column - 1) * kCellWidth);
      const std::size_t cell = CellIndex(row, column);
      const CellWritten written = store.written[cell];
      if (written == kDrawnCell) {
        for (const std::uint32_t word : store.lines[cell]) {
          // Eight nibbles widen to eight bytes, two at a time through the table, so that a line of
          // the cell is stored with one copy. The lowest nibble ends in the lowest byte.
          const std::uint64_t pixels = std::uint64_t{kPixelPair[word & 0xFF]} |
                                       std::uint64_t{kPixelPair[(word >> 8) & 0xFF]} << 16 |
                                       std::uint64_t{kPixelPair[(word >> 16) & 0xFF]} << 32 |
                                       std::uint64_t{kPixelPair[word >> 24]} << 48;
          std::memcpy(out, &pixels, sizeof pixels);
          out += kScreenWidth;
        }
      } else {
        // A blank cell takes this path too: its code reads as 0, and the colour of 0 wipes
        // whatever that glyph's bits select, leaving 14 lines of attribute 0.
        const Glyph& glyph = kFont[GlyphCode(written)];
        const std::uint64_t colour =
            IsGlyphCell(written) ? 0x0101010101010101ull * GlyphAttribute(written) : 0;
        for (const std::uint8_t bits : glyph) {
          const std::uint64_t pixels = kByteMask[bits] & colour;
          std::memcpy(out, &pixels, sizeof pixels);
          out += kScreenWidth;
        }
      }
    }
  }
}

FrameView Screen::View(const CursorMark& mark) const {
  Settle();
  FrameView view;
  view.screen_ = this;
  view.graphics_ = graphics_;
  view.palette_ = &palette_;
  view.mark_ = mark;
  view.number_ = frame_number_;
  view.page_ = visible_page_;
  // The view points into the live page store and copies none of it, so calls that draw on this
  // page later show through. Rows still pending are left so; the view makes their pixels when a
  // drawn cell is asked for.
  const PageStore& store = pages_[visible_page_];
  view.written_ = store.written.data();
  view.drawn_lines_ = store.lines.data();
  view.row_changed_ = store.row_changed.data();
  view.made_by_ = store.made_by.data();
  view.drawn_ = store.drawn.data();
  view.pending_ = store.pending.data();
  return view;
}

CellLines FrameView::WrittenLines(int row, int column) const {
  return screen_->Lines(page_, row, column);
}

void FrameView::MakePixels(int row) const {
  screen_->MakePixels(page_, row - 1);
}

void FrameView::Unpack(int first_row, int last_row, Page& picture) const {
  screen_->Unpack(page_, first_row, last_row, picture);
}

std::uint8_t Screen::Pixel(int x, int y) const {
  const CellLines lines = Lines(active_page_, y / kCellHeight + 1, x / kCellWidth + 1);
  return static_cast<std::uint8_t>((lines[y % kCellHeight] >> (4 * (x % kCellWidth))) & 0xF);
}

void Screen::RowsChanged(PageStore& store, int first_row, int last_row) {
  // Rows count from 1 and both ends are included, so `last_row` unreduced is the exclusive end of
  // the zero-based range.
  std::fill(store.row_changed.begin() + (first_row - 1), store.row_changed.begin() + last_row,
            frame_number_);
  std::fill(store.made_by.begin() + (first_row - 1), store.made_by.begin() + last_row, 0);
  // The flag is that of the active page, so `store` has to be the active page's store.
  unpacked_fresh_[active_page_] = false;
}

void Screen::SelectGraphics(int active_page, int visible_page) {
  // The calls kept belong to the active page: carried out before the pages change.
  if (!graphics_ || active_page != active_page_) Settle();
  // Only the entry blanks both pages and homes the cursor. A call made while the graphics screen
  // is on keeps the pages' contents, the cursor and the last point, and resets just what follows
  // this block.
  if (!graphics_) {
    for (PageStore& store : pages_) {
      store.written.fill(kBlankCell);
      // Stamping every row with the current frame makes any earlier look see the whole page as
      // changed.
      store.row_changed.fill(frame_number_);
      store.made_by.fill(0);
      for (int row = 0; row < kRows; ++row) ResetRow(store, row);
    }
    unpacked_fresh_ = {false, false};
    row_ = 1;
    column_ = 1;
    last_point_ = kScreenCentre;
    graphics_ = true;
  }
  mode_ = 9;
  foreground_ = 15;
  palette_ = kDefaultPalette;
  active_page_ = active_page;
  visible_page_ = visible_page;
}

void Screen::Clear() {
  // The key-label flag is part of the call, so two Clears with different flags, or different
  // foregrounds, never pass for the same beginning.
  const PageOp clear{PageOp::Blank, foreground_, key_labels_ ? std::int16_t{1} : std::int16_t{0}};
  if (reuse_sequences_) {
    // A sequence begins; the calls since the last Clear, never looked at, are overdrawn.
    recording_ = true;
    deferred_ = true;
    followed_ = nullptr;
    matched_ = 0;
    matched_text_ = 0;
    // After this call either `followed_` names a kept sequence that starts with this Clear, or
    // `deferred_` is false and the page is already blank. SettleNow relies on that.
    Record(clear, {});
  } else {
    Apply(clear, {});
  }
  // The cursor and the last point move at once even when the blanking itself is put off, since
  // later calls are recorded with positions taken from them.
  row_ = 1;
  column_ = 1;
  last_point_ = kScreenCentre;
}

void Screen::ClearPage(bool key_labels, std::uint8_t attribute) {
  PageStore& store = pages_[active_page_];
  store.written.fill(kBlankCell);
  // Making the rows pending spares zeroing any pixels: MakePixels zeroes the drawn cells when it
  // is their turn.
  for (int row = 0; row < kRows; ++row) ResetRow(store, row);
  RowsChanged(store, 1, kRows);
  // The labels come last, or the blanking would wipe them.
  if (key_labels) DrawKeyLabelRow(attribute);
}

void Screen::MakePixels(const PageStore& store, int row_index, int moved) {
  const auto first = static_cast<std::size_t>(row_index * kColumns);
  // `lines` is never cleared when a row is blanked, so each drawn cell starts from zero here
  // before the steps are laid over it.
  for (std::size_t cell = first; cell < first + kColumns; ++cell)
    if (store.written[cell] == kDrawnCell) store.lines[cell] = CellLines{};
  const DrawnSteps& drawn = store.drawn[row_index];
  // Every Moved step means that the steps before it were taken one row lower. The count starts
  // with all of them and falls as each is passed: for Box, Moved, Circle, Moved the box is drawn
  // with 2 and the circle with 1.
  for (int at = 0; at < drawn.count; ++at)
    if (drawn.steps[at].kind == DrawnStep::Moved) ++moved;
  for (int at = 0; at < drawn.count; ++at) {
    const DrawnStep& step = drawn.steps[at];
    if (step.kind == DrawnStep::Moved) {
      --moved;
    } else {
      Draw(store, row_index, step, moved);
    }
  }
  store.pending[row_index] = false;
}

void Screen::Draw(const PageStore& store, int row_index, const DrawnStep& step, int moved) {
  // The pixel lines [top_y, top_y + 13] where the row stood when it took the step.
  const int top_y = (row_index + moved) * kCellHeight;
  const std::size_t first_cell = static_cast<std::size_t>(row_index * kColumns);
  // The steps draw without asking what a cell holds now. Pixels may land in a cell that text has
  // since covered, where nobody reads them; if that cell is drawn on again, a Glyph step replaces
  // them first.
  CellLines* const lines = store.lines.data() + first_cell;
  const std::uint32_t colour = kEveryNibble * step.attribute;
  switch (step.kind) {
    case DrawnStep::Box: {
      const int x1 = step.a, y1 = step.b, x2 = step.c, y2 = step.d;
      // A box wholly off one side leaves an empty range: x1 = x2 = -5 gives left 0 and right -5,
      // which the tests below skip.
      const int left = std::max(std::min(x1, x2), 0);
      const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
      const int top = std::max(std::min(y1, y2), 0);
      const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
      for (int y : {y1, y2}) {
        if (y < top_y || y >= top_y + kCellHeight || left > right) continue;
        const int line = y - top_y;
        const int first = left / kCellWidth, last = right / kCellWidth;
        for (int cell = first; cell <= last; ++cell) {
          const int from = cell == first ? left % kCellWidth : 0;
          const int to = cell == last ? right % kCellWidth : kCellWidth - 1;
          // Keeps pixels `from` to `to`: for 3 and 5, 0x00FFFFFF and 0xFFFFF000 leave 0x00FFF000.
          // The shifts stay within 0..28, never the undefined 32.
          const std::uint32_t mask =
              (0xFFFFFFFFu >> (4 * (kCellWidth - 1 - to))) & (0xFFFFFFFFu << (4 * from));
          std::uint32_t& word = lines[cell][line];
          word = (word & ~mask) | (colour & mask);
        }
      }
      // The uprights are cut to the 14 lines this row had when the box was drawn, so each row
      // draws its own piece.
      const int from = std::max(top, top_y), to = std::min(bottom, top_y + kCellHeight - 1);
      for (int x : {x1, x2}) {
        if (x < 0 || x >= kScreenWidth || from > to) continue;
        const std::uint32_t mask = std::uint32_t{0xF} << (4 * (x % kCellWidth));
        CellLines& cell = lines[x / kCellWidth];
        for (int y = from; y <= to; ++y) {
          std::uint32_t& word = cell[y - top_y];
          word = (word & ~mask) | (colour & mask);
        }
      }
      break;
    }
    case DrawnStep::Circle:
      // Each row walks the full circle and keeps only the pixels on its own lines.
      WalkCircle(step.a, step.b, step.c, [&](int x, int y) {
        if (x < 0 || x >= kScreenWidth || y < top_y || y >= top_y + kCellHeight) return;
        const std::uint32_t mask = std::uint32_t{0xF} << (4 * (x % kCellWidth));
        std::uint32_t& word = lines[x / kCellWidth][y - top_y];
        word = (word & ~mask) | (colour & mask);
      });
      break;
    case DrawnStep::Xor: {
      const CellLines glyph = GlyphLines(static_cast<std::uint8_t>(step.b), step.attribute);
      // The column of an Xor step counts from 1, unlike that of a Glyph step, which counts from 0.
      CellLines& cell = lines[step.a - 1];
      // The same glyph in the same attribute a second time restores the pixels; this is how a mark
      // is taken away again.
      for (int line = 0; line < kCellHeight; ++line) cell[line] ^= glyph[line];
      break;
    }
    case DrawnStep::Glyph: {
      // A glyph cell's value is at most 0x1FFF, so it comes through the signed 16-bit field
      // unchanged.
      const auto written = static_cast<CellWritten>(step.b);
      lines[step.a] = IsGlyphCell(written) ? GlyphLines(GlyphCode(written), GlyphAttribute(written))
                                           : CellLines{};
      break;
    }
    case DrawnStep::Moved:
      break;
  }
}

void Screen::DrawBox(int x1, int y1, int x2, int y2) {
  Do(PageOp::Box, x1, y1, x2, y2);
  last_point_ = {x2, y2};
}

void Screen::ApplyBox(int x1, int y1, int x2, int y2, std::uint8_t attribute) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  // Cells are converted before the rows take the box. Converting adds Glyph steps for the text
  // underneath, and these must stand ahead of the box for a replay to draw the box over the text.
  PageStore& store = pages_[active_page_];
  // The cells under the lines become drawn cells; then each row crossed takes the box.
  for (int y : {y1, y2}) {
    if (y < 0 || y >= kScreenHeight || left > right) continue;
    const int row = y / kCellHeight;
    Stamp(store, row);
    const std::size_t first = CellIndex(row + 1, left / kCellWidth + 1);
    const std::size_t last = CellIndex(row + 1, right / kCellWidth + 1);
    CellWritten* const cells = store.written.data();
    CellWritten written_there = 0;  // kBlankCell is 0: nothing but blanks leaves it 0
    for (std::size_t cell = first; cell <= last; ++cell) written_there |= cells[cell];
    // Without glyphs there are no Glyph steps to add. The row must also be pending, because on a
    // row whose pixels are made each blank cell has to be zeroed as it is converted.
    if (written_there == kBlankCell && store.pending[row]) {
      // The common case, a line across a cleared screen: the cells change all alike.
      std::fill(cells + first, cells + last + 1, kDrawnCell);
    } else {
      for (std::size_t cell = first; cell <= last; ++cell) Convert(store, cell);
    }
  }
  bool upright_seen = false;
  for (int x : {x1, x2}) {
    if (x < 0 || x >= kScreenWidth || top > bottom) continue;
    upright_seen = true;
    for (int row = top / kCellHeight; row <= bottom / kCellHeight; ++row) {
      Stamp(store, row);
      Convert(store, CellIndex(row + 1, x / kCellWidth + 1));
    }
  }
  unpacked_fresh_[active_page_] = false;
  const DrawnStep step{DrawnStep::Box,
                       attribute,
                       static_cast<std::int16_t>(x1),
                       static_cast<std::int16_t>(y1),
                       static_cast<std::int16_t>(x2),
                       static_cast<std::int16_t>(y2)};
  // An upright on the screen crosses all rows from top to bottom, horizontals included. Without
  // one, only the rows of the two horizontals are touched.
  if (upright_seen) {
    TakeOnRows(store, top, bottom, step);
  } else if (left <= right) {
    const bool first_seen = y1 >= 0 && y1 < kScreenHeight;
    if (first_seen) TakeOnRows(store, y1, y1, step);
    if (y2 >= 0 && y2 < kScreenHeight && (!first_seen || y2 / kCellHeight != y1 / kCellHeight))
      TakeOnRows(store, y2, y2, step);
  }
}

void Screen::DrawCircle(int cx, int cy, int r) {
  Do(PageOp::Circle, cx, cy, r);
  last_point_ = {cx, cy};
}

void Screen::ApplyCircle(int cx, int cy, int r, std::uint8_t attribute) {
  PageStore& store = pages_[active_page_];
  // This walk only finds the cells that the circle touches and converts them; the pixels come from
  // the step that the rows take below.
  WalkCircle(cx, cy, r, [&store, this](int x, int y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    const int row = y / kCellHeight;
    Stamp(store, row);
    Convert(store, static_cast<std::size_t>(row * kColumns + x / kCellWidth));
  });
  unpacked_fresh_[active_page_] = false;
  const int reach = ScaleVertical(r);
  if (cy + reach >= 0 && cy - reach < kScreenHeight) {
    TakeOnRows(store, std::max(cy - reach, 0), std::min(cy + reach, kScreenHeight - 1),
               DrawnStep{DrawnStep::Circle, attribute, static_cast<std::int16_t>(cx),
                         static_cast<std::int16_t>(cy), static_cast<std::int16_t>(r), 0});
  }
}

void Screen::XorCell(int row, int column, std::uint8_t code) {
  Do(PageOp::Xor, row, column, code);
}

void Screen::ApplyXor(int row, int column, std::uint8_t code, std::uint8_t attribute) {
  PageStore& store = pages_[active_page_];
  Changed(store, CellIndex(row, column));
  // The cell stays a drawn cell even after a second exclusive-or has restored its picture, and
  // each call adds a step to the row.
  Convert(store, CellIndex(row, column));
  Take(store, row - 1,
       DrawnStep{DrawnStep::Xor, attribute, static_cast<std::int16_t>(column), code, 0, 0});
}

void Screen::WriteRuns(std::string_view codes) {
  while (!codes.empty()) {
    // The wrap waits for a further code, so text that exactly fills a line leaves the cursor
    // pending and does not scroll. After this test there is room for at least one code, so the
    // loop always advances.
    if (column_ == kPendingColumn) NewLine();
    const std::size_t count =
        std::min(codes.size(), static_cast<std::size_t>(kPendingColumn - column_));
    // While recording, each line's run becomes a call of its own with its row and column;
    // otherwise the run is written directly, with no call built.
    if (recording_) {
      Do(PageOp::Text, row_, column_, 0, 0, codes.substr(0, count));
    } else {
      ApplyText(row_, column_, codes.substr(0, count), foreground_);
    }
    column_ += static_cast<int>(count);
    codes.remove_prefix(count);
  }
}

void Screen::ApplyText(int row, int column, std::string_view codes, std::uint8_t attribute) {
  PageStore& store = pages_[active_page_];
  const CellWritten glyph = GlyphCell(0, attribute);
  CellWritten* const cells = store.written.data() + CellIndex(row, column);
  // Read as unsigned, or a code from 128 up could be sign-extended and spoil the attribute bits.
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(codes.data());
  for (std::size_t at = 0; at < codes.size(); ++at)
    cells[at] = static_cast<CellWritten>(glyph | bytes[at]);
  // One cell is enough to mark the change, since the run lies within one row; the caller has cut
  // it at the line's end.
  Changed(store, CellIndex(row, column));
}

void Screen::ScrollDown() {
  Do(PageOp::Scroll);
  row_ = kViewportLastRow;
}

void Screen::ScrollViewport() {
  PageStore& store = pages_[active_page_];
  // Only drawn cells of rows whose pixels are made have pixels to move.
  for (std::size_t cell = 0; cell < CellIndex(kViewportLastRow, 1); ++cell) {
    const CellWritten written = store.written[cell + kColumns];
    store.written[cell] = written;
    if (written == kDrawnCell && !store.pending[cell / kColumns + 1])
      store.lines[cell] = store.lines[cell + kColumns];
  }
  for (int row = 0; row + 1 < kViewportLastRow; ++row) {
    DrawnSteps& drawn = store.drawn[row];
    drawn = store.drawn[row + 1];
    store.pending[row] = store.pending[row + 1];
    // A full row has no room for the Moved step. Its pixels are made while the steps still count,
    // with 1 standing for this scroll, which is not among them; from then on the pixels alone
    // tell.
    if (drawn.count == DrawnSteps::kKept && !drawn.unknown) {
      if (store.pending[row]) MakePixels(store, row, 1);
      drawn.unknown = true;
    }
    drawn.Add(DrawnStep{DrawnStep::Moved, 0, 0, 0, 0, 0});
  }
  // Only now, after the last row's contents have been copied up.
  BlankRow(kViewportLastRow);
  RowsChanged(store, 1, kViewportLastRow);
}

void Screen::BlankRow(int row) {
  PageStore& store = pages_[active_page_];
  const auto first = static_cast<std::ptrdiff_t>(CellIndex(row, 1));
  std::fill(store.written.begin() + first, store.written.begin() + first + kColumns, kBlankCell);
  ResetRow(store, row - 1);
  RowsChanged(store, row, row);
}

void Screen::SetKeyLabels(bool on) {
  // The flag changes at once even if the redraw is put off, because the next Clear reads it when
  // it is called.
  key_labels_ = on;
  Do(PageOp::KeyLabels, on ? 1 : 0);
}

void Screen::DrawKeyLabelRow(std::uint8_t attribute) {
  BlankRow(kRows);
  for (int key = 1; key <= 10; ++key) {
    // The labels start at columns 1, 9, 17 and so on up to 73; key 10 takes 73 and 74.
    const int column = 1 + (key - 1) * 8;
    if (key < 10) {
      ApplyPaint(kRows, column, static_cast<std::uint8_t>('0' + key), attribute);
    } else {
      ApplyPaint(kRows, column, '1', attribute);
      ApplyPaint(kRows, column + 1, '0', attribute);
    }
  }
}

void Screen::Apply(const PageOp& op, std::string_view text) {
  // The attribute comes from the call, never from `foreground_`, which may have been changed
  // between the call and its replay.
  switch (op.kind) {
    case PageOp::Blank:
      ClearPage(op.a != 0, op.attribute);
      break;
    case PageOp::Box:
      ApplyBox(op.a, op.b, op.c, op.d, op.attribute);
      break;
    case PageOp::Circle:
      ApplyCircle(op.a, op.b, op.c, op.attribute);
      break;
    case PageOp::Text:
      ApplyText(op.a, op.b, text, op.attribute);
      break;
    case PageOp::Paint:
      ApplyPaint(op.a, op.b, static_cast<std::uint8_t>(op.c), op.attribute);
      break;
    case PageOp::Xor:
      ApplyXor(op.a, op.b, static_cast<std::uint8_t>(op.c), op.attribute);
      break;
    case PageOp::Scroll:
      ScrollViewport();
      break;
    case PageOp::KeyLabels:
      if (op.a != 0) {
        DrawKeyLabelRow(op.attribute);
      } else {
        BlankRow(kRows);
      }
      break;
  }
}

void Screen::Record(PageOp op, std::string_view text) {
  if (deferred_) {
    op.text_at = static_cast<std::uint32_t>(matched_text_);
    op.text_size = static_cast<std::uint32_t>(text.size());
    if (followed_ && Continues(*followed_, op, text)) return;
    // Another kept sequence that began alike and goes on with this call.
    for (const Sequence& sequence : sequences_) {
      // Continues advances the match counters when it succeeds, so it has to be the last condition
      // tested.
      if (&sequence == followed_ || !BeginsAlike(sequence) || !Continues(sequence, op, text))
        continue;
      followed_ = &sequence;
      return;
    }
    // A sequence not seen before: what was kept back is carried out, and this call with it.
    TakeUpMatched();
    // The earlier calls must reach the page before this one, as later drawing covers what is under
    // it.
    Replay();
  }
  // Ending the recording here also means that the next look keeps no sequence; the calls logged so
  // far are dropped at a later Clear.
  if (log_.size() == kLongestSequence || log_text_.size() + text.size() > kLongestText) {
    recording_ = false;  // too long to keep: carried out from here on, as without sequences
    Apply(op, text);
    return;
  }
  op.text_at = static_cast<std::uint32_t>(log_text_.size());
  op.text_size = static_cast<std::uint32_t>(text.size());
  op.printable = op.kind == PageOp::Text && std::all_of(text.begin(), text.end(), [](char code) {
                   return static_cast<unsigned char>(code) >= 32;
                 });
  log_.push_back(op);
  log_text_.append(text);
  Apply(op, text);
}

bool Screen::BeginsAlike(const Sequence& sequence) const {
  if (!followed_) return true;
  const Sequence& followed = *followed_;
  const auto matched = static_cast<std::ptrdiff_t>(matched_);
  // The calls put off are not stored anywhere themselves: they equal the start of the followed
  // sequence, so the two sequences are compared instead. The strict test leaves a next call to
  // match, and the text test keeps memcmp within bounds.
  return sequence.ops.size() > matched_ && sequence.text.size() >= matched_text_ &&
         std::equal(followed.ops.begin(), followed.ops.begin() + matched, sequence.ops.begin()) &&
         std::memcmp(followed.text.data(), sequence.text.data(), matched_text_) == 0;
}

void Screen::TakeUpMatched() {
  deferred_ = false;
  log_.clear();
  log_text_.clear();
  if (!followed_) return;
  const Sequence& followed = *followed_;
  log_.assign(followed.ops.begin(), followed.ops.begin() + static_cast<std::ptrdiff_t>(matched_));
  // The prefix starts at byte 0, so the text positions in the copied calls hold for the log as
  // well.
  log_text_.assign(followed.text, 0, matched_text_);
}

void Screen::Replay() {
  // Straight to Apply, since these calls are in the log already and must not be recorded again.
  for (const PageOp& op : log_)
    Apply(op, std::string_view(log_text_).substr(op.text_at, op.text_size));
}

void Screen::SettleNow() {
  // From here on calls are carried out at once, until the next Clear starts a new recording.
  recording_ = false;
  if (deferred_) {
    Sequence& followed = sequences_[static_cast<std::size_t>(followed_ - sequences_.data())];
    // Only a complete match can take the finished page. If a kept sequence has 40 calls and the
    // look comes after 25, those 25 are carried out and then kept as a sequence of their own.
    if (matched_ == followed.ops.size()) {
      TakeSequence(followed);
      return;
    }
    TakeUpMatched();
    Replay();
  }
  KeepSequence();
}

void Screen::TakeSequence(Sequence& sequence) {
  PageStore& store = pages_[active_page_];
  store.written = sequence.written;
  for (int row_index = 0; row_index < kRows; ++row_index) {
    const DrawnSteps& kept = sequence.drawn[static_cast<std::size_t>(row_index)];
    DrawnSteps& drawn = store.drawn[static_cast<std::size_t>(row_index)];
    drawn.count = kept.count;
    drawn.unknown = kept.unknown;
    std::copy_n(kept.steps.begin(), kept.count, drawn.steps.begin());  // only those meaningful
  }
  store.pending = sequence.pending;
  // Only rows whose pixels were made when the sequence was kept bring pixels along; the others are
  // pending and can be made from their steps.
  for (const auto& [row_index, lines] : sequence.made_rows) {
    std::copy(lines.begin(), lines.end(),
              store.lines.begin() + static_cast<std::ptrdiff_t>(row_index * kColumns));
  }
  // A Clear changes every row, and all the calls after it belong to this frame.
  RowsChanged(store, 1, kRows);
  // After RowsChanged, which sets these numbers to 0.
  store.made_by.fill(sequence.number);
  sequence.used = ++uses_;
}

void Screen::KeepSequence() {
  // A new entry has `used` 0 while every filled one has at least 1, so the search below picks it;
  // once all places are filled it picks the one unused for longest.
  if (sequences_.size() < static_cast<std::size_t>(kSequencesKept)) sequences_.emplace_back();
  Sequence& sequence =
      *std::min_element(sequences_.begin(), sequences_.end(),
                        [](const Sequence& a, const Sequence& b) { return a.used < b.used; });
  const PageStore& store = pages_[active_page_];
  // Swapping hands over the calls without copying. The log is left with the replaced sequence's
  // contents, which TakeUpMatched clears before the next recording adds to it.
  sequence.ops.swap(log_);
  sequence.text.swap(log_text_);
  sequence.written = store.written;
  sequence.drawn = store.drawn;
  sequence.pending = store.pending;
  sequence.made_rows.clear();
  for (int row_index = 0; row_index < kRows; ++row_index) {
    if (store.pending[row_index]) continue;
    auto& made = sequence.made_rows.emplace_back();
    made.first = row_index;
    std::copy_n(store.lines.begin() + static_cast<std::ptrdiff_t>(row_index * kColumns), kColumns,
                made.second.begin());
  }
  // Counted up before use, so the first number is 1 and 0 stays free to mean none.
  sequence.number = ++sequences_numbered_;
  pages_[active_page_].made_by.fill(sequence.number);
  sequence.used = ++uses_;
}

}  // namespace kryvon
