// SPDX-License-Identifier: MIT
// A screen whose visible page holds a given picture, for presentations under test.
#pragma once

#include <memory>

#include "console/screen.h"

namespace kryvon::testing {

// Graphics screen, page 0 active and visible, every pixel of `picture` drawn in its attribute.
std::unique_ptr<Screen> PaintedScreen(const Page& picture,
                                      const Palette& palette = kDefaultPalette);

}  // namespace kryvon::testing
