// SPDX-License-Identifier: MIT
// Reads the screen back from its pixels: each text cell matched against the font.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/picture.h"

namespace kryvon::testing {

struct CellText {
  std::uint8_t code = 32;      // the glyph's code page 437 code (32 for an empty cell)
  std::uint8_t attribute = 0;  // the attribute of its set pixels (0 for an empty cell)
};

// The character in the cell when its set pixels are exactly one glyph in one attribute on
// attribute 0; nothing otherwise (box lines, circle pixels, a cut glyph, the cursor mark).
std::optional<CellText> ReadCell(const Page& page, int row, int column);

// `length` cells of a row from `column` on; a cell that is no character reads as '~'.
std::string ReadText(const Page& page, int row, int column, int length);

// The whole row, trailing blanks removed.
std::string RowText(const Page& page, int row);

// The one attribute of the set pixels of the cells [column, column + length), or -1 when they
// use several or none.
int TextAttribute(const Page& page, int row, int column, int length);

// Paints a cell as printing does: the glyph in `attribute`, the rest of the cell attribute 0.
void PaintGlyph(Page& page, int row, int column, std::uint8_t code, std::uint8_t attribute);

// Exclusive-or of a glyph with `attribute` into a cell, as the editor draws its cursor mark.
void XorGlyph(Page& page, int row, int column, std::uint8_t code, std::uint8_t attribute);

// Number of pixels in the rectangle [x0, x1] x [y0, y1] that hold `attribute`.
int CountPixels(const Page& page, int x0, int y0, int x1, int y1, std::uint8_t attribute);

}  // namespace kryvon::testing
