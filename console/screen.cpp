#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace kryvon {
namespace {

constexpr int kViewportLastRow = 24;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kScreenWidth) * kCellHeight;

// The eight pixels of one glyph row as a mask of 0xFF bytes, leftmost pixel first in memory.
constexpr std::uint64_t SpreadBits(std::uint8_t bits) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    if (bits & (0x80 >> i)) mask |= std::uint64_t{0xFF} << (8 * i);
  }
  return mask;
}

constexpr auto kSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) table[bits] = SpreadBits(static_cast<std::uint8_t>(bits));
  return table;
}();

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Scales a vertical distance by the mode's aspect, 187/256.
constexpr int ScaleVertical(int v) { return (187 * v + 128) / 256; }

std::size_t CellOffset(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kCellHeight) * kScreenWidth +
         static_cast<std::size_t>((column - 1) * kCellWidth);
}

}  // namespace

Screen::Screen() = default;

void Screen::SelectGraphics(int active_page, int visible_page) {
  if (!graphics_) {
    for (Page& page : pages_) page.fill(0);
    blank_ = {true, true};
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
  active_mut()[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = foreground_;
}

void Screen::DrawBox(int x1, int y1, int x2, int y2) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  for (int y : {y1, y2}) {
    if (y < 0 || y >= kScreenHeight || left > right) continue;
    std::uint8_t* line = active_mut().data() + static_cast<std::size_t>(y) * kScreenWidth;
    std::fill(line + left, line + right + 1, foreground_);
  }
  for (int x : {x1, x2}) {
    if (x < 0 || x >= kScreenWidth) continue;
    std::uint8_t* pixel = active_mut().data() + static_cast<std::size_t>(top) * kScreenWidth + x;
    for (int y = top; y <= bottom; ++y, pixel += kScreenWidth) *pixel = foreground_;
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
  std::uint8_t* cell = active_mut().data() + CellOffset(row, column);
  const Glyph& glyph = kFont[code];
  const std::uint64_t colour = kEveryByte * foreground_;
  for (int line = 0; line < kCellHeight; ++line) {
    const std::uint64_t pixels = kSpread[glyph[line]] & colour;
    std::memcpy(cell + static_cast<std::size_t>(line) * kScreenWidth, &pixels, sizeof pixels);
  }
}

void Screen::XorCell(int row, int column, std::uint8_t code) {
  std::uint8_t* cell = active_mut().data() + CellOffset(row, column);
  const Glyph& glyph = kFont[code];
  const std::uint64_t colour = kEveryByte * foreground_;
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t* at = cell + static_cast<std::size_t>(line) * kScreenWidth;
    std::uint64_t pixels;
    std::memcpy(&pixels, at, sizeof pixels);
    pixels ^= kSpread[glyph[line]] & colour;
    std::memcpy(at, &pixels, sizeof pixels);
  }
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
  std::uint8_t* pixels = active_mut().data();
  std::memmove(pixels, pixels + kRowBytes, kRowBytes * (kViewportLastRow - 1));
  std::memset(pixels + kRowBytes * (kViewportLastRow - 1), 0, kRowBytes);
}

void Screen::SetKeyLabels(bool on) {
  key_labels_ = on;
  if (on) {
    DrawKeyLabelRow();
  } else {
    std::memset(active_mut().data() + kRowBytes * (kRows - 1), 0, kRowBytes);
  }
}

void Screen::DrawKeyLabelRow() {
  std::memset(active_mut().data() + kRowBytes * (kRows - 1), 0, kRowBytes);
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
