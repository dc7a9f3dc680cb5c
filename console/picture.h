// SPDX-License-Identifier: MIT
// The pictures the screen model holds: pages of attributes, the palette that colours them.
#pragma once

#include <array>
#include <cstdint>

#include "console/types.h"

namespace kryvon {

using Page = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;  // one attribute per pixel
using Palette = std::array<std::uint8_t, 16>;  // attribute -> EGA display colour number 0..63

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard EGA 64-colour palette: bits 0..2 add 170 to blue, green, red; bits 3..5 add 85.
constexpr Rgb EgaColor(int number) {
  auto channel = [number](int low_bit, int high_bit) {
    return static_cast<std::uint8_t>(((number >> low_bit) & 1) * 170 +
                                     ((number >> high_bit) & 1) * 85);
  };
  return Rgb{channel(2, 5), channel(1, 4), channel(0, 3)};
}

}  // namespace kryvon
