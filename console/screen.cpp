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

// The pixels of the mode's circle with an integer radius r >= 0, in the order it sets them.
template <typename Put>
void WalkCircle(int cx, int cy, int r, Put put) {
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
  if (written == kDrawnCell) {
    MakePixels(page, row - 1);
    return store.lines[cell];
  }
  if (IsGlyphCell(written)) return GlyphLines(GlyphCode(written), GlyphAttribute(written));
  return CellLines{};
}

void Screen::Unpack(int page, int first_row, int last_row, Page& picture) const {
  const PageStore& store = pages_[page];
  for (int row = first_row; row <= last_row; ++row) {
    MakePixels(page, row - 1);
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
  std::fill(store.row_changed.begin() + (first_row - 1), store.row_changed.begin() + last_row,
            frame_number_);
  unpacked_fresh_[active_page_] = false;
}

void Screen::SelectGraphics(int active_page, int visible_page) {
  if (!graphics_) {
    for (PageStore& store : pages_) {
      store.written.fill(kBlankCell);
      store.row_changed.fill(frame_number_);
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
  PageStore& store = pages_[active_page_];
  store.written.fill(kBlankCell);
  for (int row = 0; row < kRows; ++row) ResetRow(store, row);
  RowsChanged(store, 1, kRows);
  if (key_labels_) DrawKeyLabelRow();
  row_ = 1;
  column_ = 1;
  last_point_ = kScreenCentre;
}

void Screen::MakePixels(const PageStore& store, int row_index, int moved) {
  const auto first = static_cast<std::size_t>(row_index * kColumns);
  for (std::size_t cell = first; cell < first + kColumns; ++cell)
    if (store.written[cell] == kDrawnCell) store.lines[cell] = CellLines{};
  const DrawnSteps& drawn = store.drawn[row_index];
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
  CellLines* const lines = store.lines.data() + first_cell;
  const std::uint32_t colour = kEveryNibble * step.attribute;
  switch (step.kind) {
    case DrawnStep::Box: {
      const int x1 = step.a, y1 = step.b, x2 = step.c, y2 = step.d;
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
          const std::uint32_t mask =
              (0xFFFFFFFFu >> (4 * (kCellWidth - 1 - to))) & (0xFFFFFFFFu << (4 * from));
          std::uint32_t& word = lines[cell][line];
          word = (word & ~mask) | (colour & mask);
        }
      }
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
      WalkCircle(step.a, step.b, step.c, [&](int x, int y) {
        if (x < 0 || x >= kScreenWidth || y < top_y || y >= top_y + kCellHeight) return;
        const std::uint32_t mask = std::uint32_t{0xF} << (4 * (x % kCellWidth));
        std::uint32_t& word = lines[x / kCellWidth][y - top_y];
        word = (word & ~mask) | (colour & mask);
      });
      break;
    case DrawnStep::Xor: {
      const CellLines glyph = GlyphLines(static_cast<std::uint8_t>(step.b), step.attribute);
      CellLines& cell = lines[step.a - 1];
      for (int line = 0; line < kCellHeight; ++line) cell[line] ^= glyph[line];
      break;
    }
    case DrawnStep::Glyph: {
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
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  PageStore& store = pages_[active_page_];
  // The cells under the lines become drawn cells; then each row crossed takes the box.
  for (int y : {y1, y2}) {
    if (y < 0 || y >= kScreenHeight || left > right) continue;
    const int row = y / kCellHeight;
    store.row_changed[row] = frame_number_;
    const std::size_t first = CellIndex(row + 1, left / kCellWidth + 1);
    const std::size_t last = CellIndex(row + 1, right / kCellWidth + 1);
    CellWritten* const cells = store.written.data();
    CellWritten written_there = 0;  // kBlankCell is 0: nothing but blanks leaves it 0
    for (std::size_t cell = first; cell <= last; ++cell) written_there |= cells[cell];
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
      store.row_changed[row] = frame_number_;
      Convert(store, CellIndex(row + 1, x / kCellWidth + 1));
    }
  }
  unpacked_fresh_[active_page_] = false;
  const DrawnStep step{DrawnStep::Box,
                       foreground_,
                       static_cast<std::int16_t>(x1),
                       static_cast<std::int16_t>(y1),
                       static_cast<std::int16_t>(x2),
                       static_cast<std::int16_t>(y2)};
  if (upright_seen) {
    TakeOnRows(store, top, bottom, step);
  } else if (left <= right) {
    const bool first_seen = y1 >= 0 && y1 < kScreenHeight;
    if (first_seen) TakeOnRows(store, y1, y1, step);
    if (y2 >= 0 && y2 < kScreenHeight && (!first_seen || y2 / kCellHeight != y1 / kCellHeight))
      TakeOnRows(store, y2, y2, step);
  }
  last_point_ = {x2, y2};
}

void Screen::DrawCircle(int cx, int cy, int r) {
  PageStore& store = pages_[active_page_];
  WalkCircle(cx, cy, r, [&store, this](int x, int y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    const int row = y / kCellHeight;
    store.row_changed[row] = frame_number_;
    Convert(store, static_cast<std::size_t>(row * kColumns + x / kCellWidth));
  });
  unpacked_fresh_[active_page_] = false;
  const int reach = ScaleVertical(r);
  if (cy + reach >= 0 && cy - reach < kScreenHeight) {
    TakeOnRows(store, std::max(cy - reach, 0), std::min(cy + reach, kScreenHeight - 1),
               DrawnStep{DrawnStep::Circle, foreground_, static_cast<std::int16_t>(cx),
                         static_cast<std::int16_t>(cy), static_cast<std::int16_t>(r), 0});
  }
  last_point_ = {cx, cy};
}

void Screen::XorCell(int row, int column, std::uint8_t code) {
  PageStore& store = pages_[active_page_];
  Changed(store, CellIndex(row, column));
  Convert(store, CellIndex(row, column));
  Take(store, row - 1,
       DrawnStep{DrawnStep::Xor, foreground_, static_cast<std::int16_t>(column), code, 0, 0});
}

void Screen::WriteText(std::string_view codes) {
  PageStore& store = pages_[active_page_];
  while (!codes.empty()) {
    if (column_ == kPendingColumn) NewLine();
    const std::size_t count =
        std::min(codes.size(), static_cast<std::size_t>(kPendingColumn - column_));
    const CellWritten glyph = GlyphCell(0, foreground_);
    CellWritten* const cells = store.written.data() + CellIndex(row_, column_);
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(codes.data());
    for (std::size_t at = 0; at < count; ++at)
      cells[at] = static_cast<CellWritten>(glyph | bytes[at]);
    Changed(store, CellIndex(row_, column_));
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
    if (drawn.count == DrawnSteps::kKept && !drawn.unknown) {
      if (store.pending[row]) MakePixels(store, row, 1);
      drawn.unknown = true;
    }
    drawn.Add(DrawnStep{DrawnStep::Moved, 0, 0, 0, 0, 0});
  }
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
