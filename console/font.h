// SPDX-License-Identifier: MIT
// The 8 x 14 glyphs of code page 437: row 0 is the top of the cell, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace kryvon {

using Glyph = std::array<std::uint8_t, 14>;

extern const std::array<Glyph, 256> kFont;

}  // namespace kryvon
