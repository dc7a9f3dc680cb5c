// SPDX-License-Identifier: MIT
// PNG files of RGB pixels, through libpng: the icons that the build draws.
#pragma once

#include <cstdint>
#include <string>

namespace kryvon {

// A PNG file of width x height RGB pixels, row by row; false (and no file) when it cannot be
// written.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb);

}  // namespace kryvon
