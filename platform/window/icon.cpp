// SPDX-License-Identifier: MIT
#include "platform/window/icon.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/screen.h"

namespace kryvon {
namespace {

// The drawing's place on the page: 48 x 35 pixels, which the 4:3 display shows square.
constexpr int kLeft = 4;
constexpr int kTop = 10;
constexpr int kWidth = 48;
constexpr int kHeight = 35;

void Write(Screen& screen, int row, int column, int attribute, std::string_view text) {
  screen.SetForeground(attribute);
  screen.MoveCursor(row, column);
  for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c));
}

// A menu screen in small: blue, a white double frame, a conversion in yellow and cyan.
std::unique_ptr<Screen> Drawing() {
  auto screen = std::make_unique<Screen>();
  screen->SelectGraphics(0, 0);
  screen->SetPaletteEntry(0, 1);
  // Text first: a character repaints its whole cell.
  Write(*screen, 2, 3, 14, "BTU");
  Write(*screen, 3, 3, 11, "=HP");
  screen->SetForeground(15);
  screen->DrawBox(kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1);
  screen->DrawBox(kLeft + 2, kTop + 2, kLeft + kWidth - 3, kTop + kHeight - 3);
  return screen;
}

}  // namespace

std::vector<Rgb> DrawIcon(int size) {
  const std::unique_ptr<Screen> screen = Drawing();
  const Page& page = screen->active();
  const Palette& palette = screen->palette();
  // Each icon pixel averages the drawing's pixels under it, weighted by the area they cover:
  // along x in units of 1/size of a drawing pixel, so that every overlap is a whole number.
  std::vector<Rgb> icon(static_cast<std::size_t>(size) * size);
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      unsigned sum[3] = {0, 0, 0};
      for (int y = j * kHeight / size; y * size < (j + 1) * kHeight && y < kHeight; ++y) {
        const int y_cover =
            std::min((y + 1) * size, (j + 1) * kHeight) - std::max(y * size, j * kHeight);
        for (int x = i * kWidth / size; x * size < (i + 1) * kWidth && x < kWidth; ++x) {
          const int x_cover =
              std::min((x + 1) * size, (i + 1) * kWidth) - std::max(x * size, i * kWidth);
          const Rgb colour = EgaColour(
              palette[page[static_cast<std::size_t>(kTop + y) * kScreenWidth + kLeft + x] & 15]);
          const unsigned weight = static_cast<unsigned>(x_cover * y_cover);
          sum[0] += colour.r * weight;
          sum[1] += colour.g * weight;
          sum[2] += colour.b * weight;
        }
      }
      const unsigned area = kWidth * kHeight;
      icon[static_cast<std::size_t>(j) * size + i] =
          Rgb{static_cast<std::uint8_t>((sum[0] + area / 2) / area),
              static_cast<std::uint8_t>((sum[1] + area / 2) / area),
              static_cast<std::uint8_t>((sum[2] + area / 2) / area)};
    }
  }
  return icon;
}

}  // namespace kryvon
