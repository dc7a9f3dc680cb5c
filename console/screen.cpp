// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace kryvon {
namespace {

constexpr int kViewportLastRow = 24;

// A glyph row (bit 7 the leftmost pixel) as a line mask: 0xF in the nibble of each set pixel.
constexpr auto kLineMask = [] {
  std::array<std::uint32_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      if (bits & (0x80 >> pixel)) table[bits] |= std::uint32_t{0xF} << (4 * pixel);
    }
  }
  return table;
}();

// Two 4-bit pixels of a byte spread to two bytes, the low nibble first.
constexpr auto kPixelPair = [] {
  std::array<std::uint16_t, 256> table{};
  for (int pair = 0; pair < 256; ++pair)
    table[pair] = static_cast<std::uint16_t>((pair & 0xF) | ((pair >> 4) << 8));
  return table;
}();

constexpr std::uint32_t kEveryNibble = 0x11111111u;

// Scales a vertical distance by the mode's aspect, 187/256.
constexpr int ScaleVertical(int v) {
  return (187 * v + 128) / 256;
}

// A glyph row (bit 7 the leftmost pixel) as eight bytes of 0xFF for set pixels, 0 for the others.
constexpr auto kByteMask = [] {
  std::array<std::uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      if (bits & (0x80 >> pixel)) table[bits] |= std::uint64_t{0xFF} << (8 * pixel);
    }
  }
  return table;
}();

CellLines GlyphLines(std::uint8_t code, std::uint8_t attribute) {
  CellLines lines;
  const Glyph& glyph = kFont[code];
  const std::uint32_t colour = kEveryNibble * attribute;
  for (int line = 0; line < kCellHeight; ++line) lines[line] = kLineMask[glyph[line]] & colour;
  return lines;
}

}  // namespace

Screen::Screen() = default;

const Page& Screen::page(int index) const {
  if (!unpacked_[index]) unpacked_[index] = std::make_unique<Page>();
  if (!unpacked_fresh_[index]) {
    Unpack(index, 1, kRows, *unpacked_[index]);
    unpacked_fresh_[index] = true;
  }
  return *unpacked_[index];
}

CellLines Screen::Lines(int page, int row, int column) const {
  const PageStore& store = pages_[page];
  const std::size_t cell = CellIndex(row, column);
  const CellWritten written = store.written[cell];
  if (written == kDrawnCell) return store.lines[cell];
  if (IsGlyphCell(written)) return GlyphLines(GlyphCode(written), GlyphAttribute(written));
  return CellLines{};
}

void Screen::Unpack(int page, int first_row, int last_row, Page& picture) const {
  const PageStore& store = pages_[page];
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      std::uint8_t* out = picture.data() +
                          static_cast<std::size_t>((row - 1) * kCellHeight) * kScreenWidth +
                          static_cast<std::size_t>((column - 1) * kCellWidth);
      const std::size_t cell = CellIndex(row, column);
      const CellWritten written = store.written[cell];
      if (written == kDrawnCell) {
        for (const std::uint32_t word : store.lines[cell]) {
          const std::uint64_t pixels = std::uint64_t{kPixelPair[word & 0xFF]} |
                                       std::uint64_t{kPixelPair[(word >> 8) & 0xFF]} << 16 |
                                       std::uint64_t{kPixelPair[(word >> 16) & 0xFF]} << 32 |
                                       std::uint64_t{kPixelPair[word >> 24]} << 48;
          std::memcpy(out, &pixels, sizeof pixels);
          out += kScreenWidth;
        }
      } else {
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
  FrameView view;
  view.screen_ = this;
  view.graphics_ = graphics_;
  view.palette_ = &palette_;
  view.mark_ = mark;
  view.number_ = frame_number_;
  view.page_ = visible_page_;
  const PageStore& store = pages_[visible_page_];
  view.written_ = store.written.data();
  view.drawn_lines_ = store.lines.data();
  view.row_changed_ = store.row_changed.data();
  view.drawn_ = store.drawn.data();
  return view;
}

CellLines FrameView::WrittenLines(int row, int column) const {
  return screen_->Lines(page_, row, column);
}

void FrameView::Unpack(int first_row, int last_row, Page& picture) const {
  screen_->Unpack(page_, first_row, last_row, picture);
}

std::uint8_t Screen::Pixel(int x, int y) const {
  const CellLines lines = Lines(active_page_, y / kCellHeight + 1, x / kCellWidth + 1);
  return static_cast<std::uint8_t>((lines[y % kCellHeight] >> (4 * (x % kCellWidth))) & 0xF);
}

void Screen::RowsChanged(PageStore& store, int first_row, int last_row) {
  std::fill(store.row_changed.begin() + (first_row - 1), store.row_changed.begin() + last_row,
            frame_number_);
  unpacked_fresh_[active_page_] = false;
}

void Screen::SelectGraphics(int active_page, int visible_page) {
  if (!graphics_) {
    for (PageStore& store : pages_) {
      store.written.fill(kBlankCell);
      store.row_changed.fill(frame_number_);
      for (DrawnSteps& drawn : store.drawn) drawn.Reset();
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
  PageStore& store = pages_[active_page_];
  store.written.fill(kBlankCell);
  for (DrawnSteps& drawn : store.drawn) drawn.Reset();
  RowsChanged(store, 1, kRows);
  if (key_labels_) DrawKeyLabelRow();
  row_ = 1;
  column_ = 1;
  last_point_ = kScreenCentre;
}

void Screen::MakeDrawnFromWritten(PageStore& store, std::size_t cell) {
  const CellWritten written = store.written[cell];
  store.drawn[cell / kColumns].Add(DrawnStep{DrawnStep::Glyph, 0,
                                             static_cast<std::int16_t>(cell % kColumns),
                                             static_cast<std::int16_t>(written), 0, 0});
  if (IsGlyphCell(written)) {
    store.lines[cell] = GlyphLines(GlyphCode(written), GlyphAttribute(written));
  } else {
    store.lines[cell].fill(0);
  }
  store.written[cell] = kDrawnCell;
}

void Screen::DrawBox(int x1, int y1, int x2, int y2) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  PageStore& store = pages_[active_page_];
  const std::uint32_t colour = kEveryNibble * foreground_;
  const bool upright_seen =
      top <= bottom && ((x1 >= 0 && x1 < kScreenWidth) || (x2 >= 0 && x2 < kScreenWidth));
  const DrawnStep step{DrawnStep::Box,
                       foreground_,
                       static_cast<std::int16_t>(x1),
                       static_cast<std::int16_t>(y1),
                       static_cast<std::int16_t>(x2),
                       static_cast<std::int16_t>(y2)};
  if (upright_seen) {
    AddStep(store, top, bottom, step);
  } else if (left <= right) {
    const bool first_seen = y1 >= 0 && y1 < kScreenHeight;
    if (first_seen) AddStep(store, y1, y1, step);
    if (y2 >= 0 && y2 < kScreenHeight && (!first_seen || y2 / kCellHeight != y1 / kCellHeight))
      AddStep(store, y2, y2, step);
  }
  for (int y : {y1, y2}) {
    if (y < 0 || y >= kScreenHeight || left > right) continue;
    const int row = y / kCellHeight + 1;
    const int line = y % kCellHeight;
    const int first_cell = left / kCellWidth;
    const int last_cell = right / kCellWidth;
    // The end cells partly covered, one pixel at a time; the cells between whole.
    auto part = [&](int cell, int from, int to) {
      const std::uint32_t mask =
          (0xFFFFFFFFu >> (4 * (kCellWidth - 1 - to))) & (0xFFFFFFFFu << (4 * from));
      const std::size_t index = CellIndex(row, cell + 1);
      MakeDrawn(store, index);
      std::uint32_t& word = store.lines[index][line];
      word = (word & ~mask) | (colour & mask);
    };
    if (first_cell == last_cell) {
      part(first_cell, left % kCellWidth, right % kCellWidth);
    } else {
      part(first_cell, left % kCellWidth, kCellWidth - 1);
      part(last_cell, 0, right % kCellWidth);
    }
    // A cell with nothing drawn on it yet takes its pixels whole at once.
    CellLines blank_with_line{};
    blank_with_line[line] = colour;
    const std::size_t first = CellIndex(row, first_cell + 2);
    const std::size_t end = CellIndex(row, last_cell + 1);
    for (std::size_t index = first; index < end; ++index) {
      if (store.written[index] == kBlankCell) {
        store.lines[index] = blank_with_line;
        store.written[index] = kDrawnCell;
      } else {
        MakeDrawn(store, index);
        store.lines[index][line] = colour;
      }
    }
    Changed(store, CellIndex(row, 1));
  }
  for (int x : {x1, x2}) {
    if (x < 0 || x >= kScreenWidth || top > bottom) continue;
    const int shift = 4 * (x % kCellWidth);
    const std::uint32_t mask = std::uint32_t{0xF} << shift;
    const std::uint32_t pixel = std::uint32_t{foreground_} << shift;
    CellLines full;
    full.fill(pixel);
    // Down the column one cell at a time: the lines of a cell are next to each other.
    const int first_row = top / kCellHeight, last_row = bottom / kCellHeight;
    for (int row = first_row; row <= last_row; ++row) {
      const int first = row == first_row ? top % kCellHeight : 0;
      const int last = row == last_row ? bottom % kCellHeight : kCellHeight - 1;
      const std::size_t index = CellIndex(row + 1, x / kCellWidth + 1);
      store.row_changed[row] = frame_number_;
      if (first == 0 && last == kCellHeight - 1 && store.written[index] == kBlankCell) {
        store.lines[index] = full;
        store.written[index] = kDrawnCell;
        continue;
      }
      MakeDrawn(store, index);
      CellLines& lines = store.lines[index];
      for (int at = first; at <= last; ++at) lines[at] = (lines[at] & ~mask) | pixel;
    }
    unpacked_fresh_[active_page_] = false;
  }
  last_point_ = {x2, y2};
}

void Screen::DrawCircle(int cx, int cy, int r) {
  PageStore& store = pages_[active_page_];
  const int reach = ScaleVertical(r);
  if (cy + reach >= 0 && cy - reach < kScreenHeight) {
    AddStep(store, std::max(cy - reach, 0), std::min(cy + reach, kScreenHeight - 1),
            DrawnStep{DrawnStep::Circle, foreground_, static_cast<std::int16_t>(cx),
                      static_cast<std::int16_t>(cy), static_cast<std::int16_t>(r), 0});
  }
  const std::uint32_t colour = kEveryNibble * foreground_;
  auto put = [&store, colour, this](int x, int y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    const int row = y / kCellHeight;
    const std::size_t index = static_cast<std::size_t>(row * kColumns + x / kCellWidth);
    MakeDrawn(store, index);
    store.row_changed[row] = frame_number_;
    const std::uint32_t mask = std::uint32_t{0xF} << (4 * (x % kCellWidth));
    std::uint32_t& word = store.lines[index][y - row * kCellHeight];
    word = (word & ~mask) | (colour & mask);
  };
  int x = 0;
  int y = r;
  int d = 1 - r;
  for (;;) {
    const int sy = ScaleVertical(y);
    const int sx = ScaleVertical(x);
    put(cx + x, cy + sy);
    put(cx - x, cy + sy);
    put(cx + x, cy - sy);
    put(cx - x, cy - sy);
    put(cx + y, cy + sx);
    put(cx - y, cy + sx);
    put(cx + y, cy - sx);
    put(cx - y, cy - sx);
    if (x >= y) break;
    if (d >= 0) {
      d = d - 2 * y + 2;
      --y;
    }
    d = d + 2 * x + 3;
    ++x;
  }
  unpacked_fresh_[active_page_] = false;
  last_point_ = {cx, cy};
}

void Screen::XorCell(int row, int column, std::uint8_t code) {
  const CellLines glyph = GlyphLines(code, foreground_);
  CellLines& lines = DrawnLines(row, column);
  for (int line = 0; line < kCellHeight; ++line) lines[line] ^= glyph[line];
  pages_[active_page_].drawn[row - 1].Add(
      DrawnStep{DrawnStep::Xor, foreground_, static_cast<std::int16_t>(column), code, 0, 0});
}

void Screen::WriteText(std::string_view codes) {
  PageStore& store = pages_[active_page_];
  while (!codes.empty()) {
    if (column_ == kPendingColumn) NewLine();
    const std::size_t count =
        std::min(codes.size(), static_cast<std::size_t>(kPendingColumn - column_));
    const std::size_t first = CellIndex(row_, column_);
    for (std::size_t at = 0; at < count; ++at)
      store.written[first + at] = GlyphCell(static_cast<std::uint8_t>(codes[at]), foreground_);
    Changed(store, first);
    column_ += static_cast<int>(count);
    codes.remove_prefix(count);
  }
}

void Screen::NewLine() {
  column_ = 1;
  if (row_ < kViewportLastRow) {
    ++row_;
  } else {
    ScrollViewport();
    row_ = kViewportLastRow;
  }
}

void Screen::ScrollViewport() {
  PageStore& store = pages_[active_page_];
  // Only drawn cells have pixels to move.
  for (std::size_t cell = 0; cell < CellIndex(kViewportLastRow, 1); ++cell) {
    const CellWritten written = store.written[cell + kColumns];
    store.written[cell] = written;
    if (written == kDrawnCell) store.lines[cell] = store.lines[cell + kColumns];
  }
  for (int row = 0; row + 1 < kViewportLastRow; ++row) {
    store.drawn[row] = store.drawn[row + 1];
    store.drawn[row].Add(DrawnStep{DrawnStep::Moved, 0, 0, 0, 0, 0});
  }
  BlankRow(kViewportLastRow);
  RowsChanged(store, 1, kViewportLastRow);
}

void Screen::BlankRow(int row) {
  PageStore& store = pages_[active_page_];
  const auto first = static_cast<std::ptrdiff_t>(CellIndex(row, 1));
  std::fill(store.written.begin() + first, store.written.begin() + first + kColumns, kBlankCell);
  store.drawn[row - 1].Reset();
  RowsChanged(store, row, row);
}

void Screen::SetKeyLabels(bool on) {
  key_labels_ = on;
  if (on) {
    DrawKeyLabelRow();
  } else {
    BlankRow(kRows);
  }
}

void Screen::DrawKeyLabelRow() {
  BlankRow(kRows);
  for (int key = 1; key <= 10; ++key) {
    const int column = 1 + (key - 1) * 8;
    if (key < 10) {
      PaintCell(kRows, column, static_cast<std::uint8_t>('0' + key));
    } else {
      PaintCell(kRows, column, '1');
      PaintCell(kRows, column + 1, '0');
    }
  }
}

}  // namespace kryvon
