// SPDX-License-Identifier: MIT
// The program's icon, drawn with the screen model's own boxes and glyphs.
#pragma once

#include <vector>

#include "console/picture.h"

namespace kryvon {

// The icon at size x size pixels, row by row: the drawing as the 4:3 display shows it, square.
std::vector<Rgb> DrawIcon(int size);
static_assert(sizeof(Rgb) == 3, "icons are handed on as packed RGB bytes");

}  // namespace kryvon
