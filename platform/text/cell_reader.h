// What a terminal can show for one text cell of the graphics screen: a character where the cell
// holds exactly one glyph, a braille pattern that approximates its pixels otherwise.
#pragma once

#include <array>
#include <cstdint>

#include "console/presentation.h"
#include "console/types.h"

namespace kryvon {

struct CellGlyph {
  char32_t character = U' ';
  std::uint8_t attribute = 0;  // the colour of the cell's set pixels; 0 for a blank cell
  friend constexpr bool operator==(const CellGlyph&, const CellGlyph&) = default;
};

// The 8 x 14 attributes of one cell, row by row.
using CellPixels = std::array<std::uint8_t, kCellWidth * kCellHeight>;

CellPixels CopyCell(const Page& page, int row, int column);

// A cell whose set pixels are one glyph of the font in one attribute is that glyph's character
// (code page 437 shown as Unicode); an empty cell is a blank; any other cell is the braille
// pattern whose 2 x 4 dots stand for its 4-pixel-wide blocks of rows 0-2, 3-6, 7-10 and 11-13, in
// the attribute that most of its set pixels hold.
CellGlyph ReadCellGlyph(const CellPixels& cell);
CellGlyph ReadCellGlyph(const Page& page, int row, int column);  // row 1..25, column 1..80

// The cell as it reads without the editor's cursor mark, when the mark stands on it.
CellGlyph ReadCellGlyph(const Page& page, int row, int column, const CursorMark& mark);

}  // namespace kryvon
