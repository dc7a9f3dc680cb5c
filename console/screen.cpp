// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace kryvon {
namespace {

constexpr int kViewportLastRow = 24;
constexpr std::size_t kWordsPerRow = static_cast<std::size_t>(kColumns) * kCellHeight;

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

constexpr std::size_t CellWord(int row, int column) {
  return (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)) *
         kCellHeight;
}

constexpr std::size_t PixelWord(int x, int y) {
  return (static_cast<std::size_t>(y / kCellHeight) * kColumns +
          static_cast<std::size_t>(x / kCellWidth)) *
             kCellHeight +
         static_cast<std::size_t>(y % kCellHeight);
}

}  // namespace

Screen::Screen() = default;

const Page& Screen::page(int index) const {
  if (!unpacked_fresh_[index]) {
    const std::uint32_t* word = cells_[index].data();
    std::uint8_t* out = unpacked_[index].data();
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        std::uint8_t* cell = out + static_cast<std::size_t>(row * kCellHeight) * kScreenWidth +
                             static_cast<std::size_t>(column * kCellWidth);
        for (int line = 0; line < kCellHeight; ++line, ++word) {
          const std::uint64_t pixels = std::uint64_t{kPixelPair[*word & 0xFF]} |
                                       std::uint64_t{kPixelPair[(*word >> 8) & 0xFF]} << 16 |
                                       std::uint64_t{kPixelPair[(*word >> 16) & 0xFF]} << 32 |
                                       std::uint64_t{kPixelPair[*word >> 24]} << 48;
          std::memcpy(cell + static_cast<std::size_t>(line) * kScreenWidth, &pixels, sizeof pixels);
        }
      }
    }
    unpacked_fresh_[index] = true;
  }
  return unpacked_[index];
}

std::uint8_t Screen::Pixel(int x, int y) const {
  return static_cast<std::uint8_t>(
      (cells_[active_page_][PixelWord(x, y)] >> (4 * (x % kCellWidth))) & 0xF);
}

void Screen::SelectGraphics(int active_page, int visible_page) {
  if (!graphics_) {
    for (Cells& cells : cells_) cells.fill(0);
    blank_ = {true, true};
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
  // Clearing twice in a row is common (the menu does it): a blank page needs no second pass.
  if (!blank_[active_page_]) active_mut().fill(0);
  blank_[active_page_] = true;
  if (key_labels_) DrawKeyLabelRow();
  row_ = 1;
  column_ = 1;
  last_point_ = kScreenCentre;
}

void Screen::PutPixel(int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  std::uint32_t& word = active_mut()[PixelWord(x, y)];
  const int shift = 4 * (x % kCellWidth);
  word = (word & ~(std::uint32_t{0xF} << shift)) | (std::uint32_t{foreground_} << shift);
}

void Screen::DrawBox(int x1, int y1, int x2, int y2) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  const std::uint32_t colour = kEveryNibble * foreground_;
  for (int y : {y1, y2}) {
    if (y < 0 || y >= kScreenHeight || left > right) continue;
    // Along the line one cell at a time; only the two end cells are partly covered.
    std::uint32_t* word = &active_mut()[PixelWord(left, y)];
    const int first_cell = left / kCellWidth;
    const int last_cell = right / kCellWidth;
    for (int cell = first_cell; cell <= last_cell; ++cell, word += kCellHeight) {
      const int from = cell == first_cell ? left % kCellWidth : 0;
      const int to = cell == last_cell ? right % kCellWidth : kCellWidth - 1;
      const std::uint32_t mask =
          (0xFFFFFFFFu >> (4 * (kCellWidth - 1 - to))) & (0xFFFFFFFFu << (4 * from));
      *word = (*word & ~mask) | (colour & mask);
    }
  }
  for (int x : {x1, x2}) {
    if (x < 0 || x >= kScreenWidth || top > bottom) continue;
    const int shift = 4 * (x % kCellWidth);
    const std::uint32_t mask = std::uint32_t{0xF} << shift;
    const std::uint32_t pixel = std::uint32_t{foreground_} << shift;
    Cells& cells = active_mut();
    // Down the column one cell at a time: the lines of a cell are next to each other.
    for (int y = top; y <= bottom;) {
      const int first = y % kCellHeight;
      const int last = std::min(kCellHeight - 1, first + (bottom - y));
      std::uint32_t* lines = &cells[PixelWord(x, y) - static_cast<std::size_t>(first)];
      for (int line = first; line <= last; ++line) lines[line] = (lines[line] & ~mask) | pixel;
      y += last - first + 1;
    }
  }
  last_point_ = {x2, y2};
}

void Screen::DrawCircle(int cx, int cy, int r) {
  int x = 0;
  int y = r;
  int d = 1 - r;
  for (;;) {
    const int sy = ScaleVertical(y);
    const int sx = ScaleVertical(x);
    PutPixel(cx + x, cy + sy);
    PutPixel(cx - x, cy + sy);
    PutPixel(cx + x, cy - sy);
    PutPixel(cx - x, cy - sy);
    PutPixel(cx + y, cy + sx);
    PutPixel(cx - y, cy + sx);
    PutPixel(cx + y, cy - sx);
    PutPixel(cx - y, cy - sx);
    if (x >= y) break;
    if (d >= 0) {
      d = d - 2 * y + 2;
      --y;
    }
    d = d + 2 * x + 3;
    ++x;
  }
  last_point_ = {cx, cy};
}

void Screen::PaintCell(int row, int column, std::uint8_t code) {
  std::uint32_t* lines = &active_mut()[CellWord(row, column)];
  const Glyph& glyph = kFont[code];
  const std::uint32_t colour = kEveryNibble * foreground_;
  for (int line = 0; line < kCellHeight; ++line) lines[line] = kLineMask[glyph[line]] & colour;
}

void Screen::XorCell(int row, int column, std::uint8_t code) {
  std::uint32_t* lines = &active_mut()[CellWord(row, column)];
  const Glyph& glyph = kFont[code];
  const std::uint32_t colour = kEveryNibble * foreground_;
  for (int line = 0; line < kCellHeight; ++line) lines[line] ^= kLineMask[glyph[line]] & colour;
}

void Screen::WriteChar(std::uint8_t code) {
  if (column_ == kPendingColumn) NewLine();
  PaintCell(row_, column_, code);
  ++column_;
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
  std::uint32_t* words = active_mut().data();
  std::memmove(words, words + kWordsPerRow,
               sizeof(std::uint32_t) * kWordsPerRow * (kViewportLastRow - 1));
  std::memset(words + kWordsPerRow * (kViewportLastRow - 1), 0,
              sizeof(std::uint32_t) * kWordsPerRow);
}

void Screen::SetKeyLabels(bool on) {
  key_labels_ = on;
  if (on) {
    DrawKeyLabelRow();
  } else {
    std::memset(active_mut().data() + kWordsPerRow * (kRows - 1), 0,
                sizeof(std::uint32_t) * kWordsPerRow);
  }
}

void Screen::DrawKeyLabelRow() {
  std::memset(active_mut().data() + kWordsPerRow * (kRows - 1), 0,
              sizeof(std::uint32_t) * kWordsPerRow);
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
