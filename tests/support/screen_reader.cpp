// SPDX-License-Identifier: MIT
#include "tests/support/screen_reader.h"

#include "console/font.h"

namespace kryvon::testing {
namespace {

// Paints and reads characters in pages of one attribute byte per pixel, with kFont as the shared
// reference for both directions. CellAt turns rows and columns counted from 1 into an address, and
// GlyphBit tells which pixels a character sets. ReadCell rebuilds a glyph from the non-zero pixels
// and looks it up; the text and attribute readers go through it cell by cell.
const std::uint8_t* CellAt(const Page& page, int row, int column, int line) {
  return page.data() + ((row - 1) * kCellHeight + line) * kScreenWidth + (column - 1) * kCellWidth;
}

std::uint8_t* CellAt(Page& page, int row, int column, int line) {
  return page.data() + ((row - 1) * kCellHeight + line) * kScreenWidth + (column - 1) * kCellWidth;
}

bool GlyphBit(std::uint8_t code, int line, int x) {
  // The highest bit is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
  return (kFont[code][line] & (0x80 >> x)) != 0;
}

}  // namespace

void PaintGlyph(Page& page, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t* pixels = CellAt(page, row, column, line);
    for (int x = 0; x < kCellWidth; ++x) pixels[x] = GlyphBit(code, line, x) ? attribute : 0;
  }
}

void XorGlyph(Page& page, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t* pixels = CellAt(page, row, column, line);
    for (int x = 0; x < kCellWidth; ++x) {
      // Painting the same glyph twice restores the cell: 1 ^ 14 is 15, and 15 ^ 14 is 1 again.
      if (GlyphBit(code, line, x)) pixels[x] = static_cast<std::uint8_t>(pixels[x] ^ attribute);
    }
  }
}

std::optional<CellText> ReadCell(const Page& page, int row, int column) {
  int attribute = -1;
  Glyph bits{};
  for (int line = 0; line < kCellHeight; ++line) {
    const std::uint8_t* pixels = CellAt(page, row, column, line);
    for (int x = 0; x < kCellWidth; ++x) {
      if (pixels[x] == 0) continue;
      // Two colours in one cell make it unreadable.
      if (attribute >= 0 && pixels[x] != attribute) return std::nullopt;
      attribute = pixels[x];
      bits[line] = static_cast<std::uint8_t>(bits[line] | (0x80 >> x));
    }
  }
  if (attribute < 0) return CellText{};
  // Where glyphs look alike, the lowest code is returned.
  for (int code = 0; code < 256; ++code) {
    if (kFont[code] == bits)
      return CellText{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(attribute)};
  }
  return std::nullopt;
}

std::string ReadText(const Page& page, int row, int column, int length) {
  std::string text;
  // Stops at the last column, so the text can be shorter than length.
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    const std::optional<CellText> cell = ReadCell(page, row, c);
    text.push_back(cell ? static_cast<char>(cell->code) : '~');
  }
  return text;
}

std::string RowText(const Page& page, int row) {
  std::string text = ReadText(page, row, 1, kColumns);
  // In a blank row npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int TextAttribute(const Page& page, int row, int column, int length) {
  int attribute = -1;
  for (int c = column; c < column + length; ++c) {
    const std::optional<CellText> cell = ReadCell(page, row, c);
    if (!cell) return -1;
    // Blank cells have no colour and do not count; -1 stands for none, mixed or unreadable.
    if (cell->attribute == 0) continue;
    if (attribute >= 0 && attribute != cell->attribute) return -1;
    attribute = cell->attribute;
  }
  return attribute;
}

int CountPixels(const Page& page, int x0, int y0, int x1, int y1, std::uint8_t attribute) {
  int count = 0;
  // Both corners are included, so equal corners count a single pixel.
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) count += page[y * kScreenWidth + x] == attribute;
  }
  return count;
}

}  // namespace kryvon::testing
