// SPDX-License-Identifier: MIT
#include "tests/support/painted_screen.h"

namespace kryvon::testing {

// Draws each non-zero pixel of the picture as a one-pixel box in its own attribute, leaves the
// zero ones untouched, then sets the sixteen palette entries and hands the finished screen over to
// the caller, who owns it.
std::unique_ptr<Screen> PaintedScreen(const Page& picture, const Palette& palette) {
  auto screen = std::make_unique<Screen>();
  screen->SelectGraphics(0, 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t attribute = picture[static_cast<std::size_t>(y) * kScreenWidth + x];
      if (attribute == 0) continue;
      screen->SetForeground(attribute);
      screen->DrawBox(x, y, x, y);
    }
  }
  for (int attribute = 0; attribute < 16; ++attribute)
    screen->SetPaletteEntry(attribute, palette[static_cast<std::size_t>(attribute)]);
  return screen;
}

}  // namespace kryvon::testing
