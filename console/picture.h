// SPDX-License-Identifier: MIT
// The pictures the screen model holds: pages of attributes, the palette that colours them, and
// text cells by what was written to them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "console/types.h"

namespace kryvon {

using Page = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;  // one attribute per pixel
using Palette = std::array<std::uint8_t, 16>;  // attribute -> EGA display colour number 0..63

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard EGA 64-colour palette: bits 0..2 add 170 to blue, green, red; bits 3..5 add 85.
constexpr Rgb EgaColour(int number) {
  auto channel = [number](int low_bit, int high_bit) {
    return static_cast<std::uint8_t>(((number >> low_bit) & 1) * 170 +
                                     ((number >> high_bit) & 1) * 85);
  };
  return Rgb{channel(2, 5), channel(1, 4), channel(0, 3)};
}

// What was last written to a text cell: a glyph in an attribute, attribute 0 alone (clearing,
// a line scrolled in), or pixels that only the pixels themselves tell (drawing, the cursor mark).
using CellWritten = std::uint16_t;
inline constexpr CellWritten kBlankCell = 0;
inline constexpr CellWritten kDrawnCell = 0x8000;
constexpr CellWritten GlyphCell(std::uint8_t code, std::uint8_t attribute) {
  return static_cast<CellWritten>(0x1000 | attribute << 8 | code);
}
constexpr bool IsGlyphCell(CellWritten written) {
  return (written & 0xF000) == 0x1000;
}
constexpr std::uint8_t GlyphCode(CellWritten written) {
  return static_cast<std::uint8_t>(written & 0xFF);
}
constexpr std::uint8_t GlyphAttribute(CellWritten written) {
  return static_cast<std::uint8_t>((written >> 8) & 0xF);
}

// The pixels of one cell: 14 lines, each eight 4-bit attributes with the leftmost in the lowest
// bits.
using CellLines = std::array<std::uint32_t, kCellHeight>;

// One drawing operation as a row of the screen took it: together with what was written to the
// row's cells, the operations drawn on a row since it was last blanked tell its pixels. Plain
// data without padding, so that two steps compare as bytes.
struct DrawnStep {
  enum Kind : std::uint8_t {
    Box = 1,     // a, b, c, d: the corners
    Circle = 2,  // a, b: the centre; c: the radius
    Xor = 3,     // a: the column; b: the glyph code
    Glyph = 4,   // a: the column of a glyph cell drawn on from now on; b: what was written to it
    Moved = 5,   // the steps before this one were taken by the row below (the viewport scrolled)
  };
  std::uint8_t kind = 0;
  std::uint8_t attribute = 0;  // the foreground
  std::int16_t a = 0, b = 0, c = 0, d = 0;
};
static_assert(sizeof(DrawnStep) == 10);

// The steps drawn on a row since it was last blanked, in order. Two rows whose cells were written
// the same and whose steps are the same hold the same pixels. A row with more steps than are kept
// is unknown: only its pixels tell.
struct DrawnSteps {
  static constexpr int kKept = 24;
  std::array<DrawnStep, kKept> steps;  // [0, count) meaningful
  std::uint8_t count = 0;
  bool unknown = false;
  void Reset() {
    count = 0;
    unknown = false;
  }
  // Of a known row, with fewer steps than are kept (the screen makes a full row unknown first).
  void Add(const DrawnStep& step) {
    if (!unknown) steps[count++] = step;
  }
  // Both known and the same steps.
  bool SameAs(const DrawnSteps& other) const {
    return !unknown && !other.unknown && count == other.count &&
           std::memcmp(steps.data(), other.steps.data(), count * sizeof(DrawnStep)) == 0;
  }
};

}  // namespace kryvon
