// SPDX-License-Identifier: MIT
#include "platform/png_file.h"

#include <png.h>

#include <cstdio>

namespace kryvon {

namespace {

// A failure is the caller's to report: libpng stays silent.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  // libpng does not allow its error handler to return, so this jumps back to the setjmp in
  // EncodeRgbPng.
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

png_structp CreatePngWriter() {
  return png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
}

bool EncodeRgbPng(std::FILE* file, int width, int height, const std::uint8_t* rgb) {
  png_structp png = CreatePngWriter();
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error in any call below lands here a second time with a nonzero value. A null info
  // covers both failed creations, and the destroy call accepts the null pointers.
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // Rows are packed without padding, three bytes a pixel: at width 16, row 2 starts at byte 2 * 16
  // * 3 = 96.
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool encoded = EncodeRgbPng(file, width, height, rgb);
  // fclose comes first in the condition so that the file is closed even after a failed encoding;
  // its result counts because buffered bytes may fail to reach the disk only then.
  const bool written = std::fclose(file) == 0 && encoded;
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace kryvon
