#include "platform/text/cell_reader.h"

#include <cstring>
#include <map>

#include "console/font.h"
#include "platform/text/codepage.h"

namespace kryvon {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalfBlock = 220;
// The first pixel row of each braille dot row.
constexpr std::array<int, 5> kDotRowStart = {0, 3, 7, 11, kCellHeight};

// Shape -> code; where codes share a shape, printable ASCII wins, then 127..255, then 0..31.
const std::map<Glyph, std::uint8_t>& ShapeIndex() {
  static const std::map<Glyph, std::uint8_t> index = [] {
    std::map<Glyph, std::uint8_t> codes;
    auto add = [&codes](int code) { codes.emplace(kFont[code], static_cast<std::uint8_t>(code)); };
    for (int code = 32; code < 256; ++code) add(code);
    for (int code = 0; code < 32; ++code) add(code);
    return codes;
  }();
  return index;
}

CellGlyph Braille(const CellPixels& cell) {
  // Dots 1-3 and 7 down the left half, 4-6 and 8 down the right half.
  static constexpr std::array<std::array<int, 2>, 4> kDotBit = {{{0, 3}, {1, 4}, {2, 5}, {6, 7}}};
  std::array<int, 16> counts{};
  unsigned dots = 0;
  for (int dot_row = 0; dot_row < 4; ++dot_row) {
    for (int y = kDotRowStart[dot_row]; y < kDotRowStart[dot_row + 1]; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const std::uint8_t attribute = cell[y * kCellWidth + x] & 15;
        if (attribute == 0) continue;
        ++counts[attribute];
        dots |= 1u << kDotBit[dot_row][x / 4];
      }
    }
  }
  std::uint8_t attribute = 0;
  for (int candidate = 1; candidate < 16; ++candidate) {
    if (counts[candidate] > counts[attribute]) attribute = static_cast<std::uint8_t>(candidate);
  }
  return CellGlyph{static_cast<char32_t>(0x2800 + dots), attribute};
}

}  // namespace

CellPixels CopyCell(const Page& page, int row, int column) {
  CellPixels cell{};
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    std::memcpy(
        &cell[static_cast<std::size_t>(y) * kCellWidth],
        &page[static_cast<std::size_t>(y0 + y) * kScreenWidth + static_cast<std::size_t>(x0)],
        kCellWidth);
  }
  return cell;
}

CellGlyph ReadCellGlyph(const CellPixels& cell) {
  // Most cells are empty: tell them eight pixels at a time.
  std::uint64_t any = 0;
  for (std::size_t at = 0; at < cell.size(); at += sizeof any) {
    std::uint64_t eight;
    std::memcpy(&eight, &cell[at], sizeof eight);
    any |= eight;
  }
  if (any == 0) return CellGlyph{U' ', 0};
  std::uint8_t attribute = 0;
  bool one_attribute = true;
  Glyph shape{};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const std::uint8_t pixel = cell[y * kCellWidth + x];
      if (pixel == 0) continue;
      if (attribute == 0) attribute = pixel;
      if (pixel != attribute) one_attribute = false;
      shape[y] = static_cast<std::uint8_t>(shape[y] | (0x80 >> x));
    }
  }
  if (attribute == 0) return CellGlyph{U' ', 0};
  if (one_attribute) {
    const auto& index = ShapeIndex();
    if (auto found = index.find(shape); found != index.end()) {
      return CellGlyph{UnicodeFromCp437(found->second), attribute};
    }
  }
  return Braille(cell);
}

CellGlyph ReadCellGlyph(const Page& page, int row, int column) {
  return ReadCellGlyph(CopyCell(page, row, column));
}

CellGlyph ReadCellGlyph(const Page& page, int row, int column, const CursorMark& mark) {
  CellPixels cell = CopyCell(page, row, column);
  if (mark.shown && mark.row == row && mark.column == column) {
    const Glyph& glyph = kFont[mark.insert ? kLowerHalfBlock : kFullBlock];
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if (glyph[y] & (0x80 >> x)) {
          cell[y * kCellWidth + x] =
              static_cast<std::uint8_t>(cell[y * kCellWidth + x] ^ mark.attribute);
        }
      }
    }
  }
  return ReadCellGlyph(cell);
}

}  // namespace kryvon
