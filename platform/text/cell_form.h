// SPDX-License-Identifier: MIT
// The forms in which a text presentation shows the cells that hold no glyph: what the set-up
// chooses, apart from the reading itself (cell_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kryvon {

// How a cell that is no glyph (box lines, circles) reads as text.
enum class CellForm : std::uint8_t {
  Braille,  // the braille pattern of its pixels
  Ascii,    // '+', '-' or '|' by the shape of its pixels, or a blank for a speck; glyphs as
            // their nearest ASCII character
  Blank,    // a blank, for screen readers and for scripts that search the text
  Box,      // straight strokes as the box-drawing character of their shape (BoxCharacter),
            // the rest as in the ASCII form, the box-drawing glyphs as themselves: only characters
            // that the Linux console's fonts carry
};

// "braille", "ascii", "box" or "blank"; nothing for any other name.
std::optional<CellForm> CellFormNamed(std::string_view name);

}  // namespace kryvon
