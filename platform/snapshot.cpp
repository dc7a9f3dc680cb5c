// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace kryvon {

void RenderRgb(const Frame& frame, std::uint8_t* rgb) {
  if (!frame.graphics) {
    std::fill(rgb, rgb + kScreenWidth * kScreenHeight * 3, std::uint8_t{0});
    return;
  }
  std::array<Rgb, 16> colours;
  for (int attribute = 0; attribute < 16; ++attribute)
    colours[attribute] = EgaColor((*frame.palette)[attribute]);
  for (std::uint8_t attribute : *frame.page) {
    const Rgb& colour = colours[attribute & 15];
    *rgb++ = colour.r;
    *rgb++ = colour.g;
    *rgb++ = colour.b;
  }
}

void SnapshotWriter::Show(const Frame& frame, WaitPoint point) {
  if (point == WaitPoint::Key) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", ++count_);
  std::error_code error;
  if (!folder_ready_) folder_ready_ = std::filesystem::create_directories(folder_, error) || !error;
  if ((folder_ready_ && Write(frame, folder_ + "/" + name)) || failed_) return;
  failed_ = true;
  std::fprintf(stderr, "kryvon: cannot write snapshots to %s\n", folder_.c_str());
}

namespace {

// libpng reports failures by longjmp: nothing here changes after setjmp.
bool EncodePng(std::FILE* file, int width, int height, const std::uint8_t* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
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
  const bool encoded = EncodePng(file, width, height, rgb);
  const bool written = std::fclose(file) == 0 && encoded;
  if (!written) std::remove(path.c_str());
  return written;
}

bool SnapshotWriter::Write(const Frame& frame, const std::string& path) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  RenderRgb(frame, rgb.data());
  return WritePng(path, kScreenWidth, kScreenHeight, rgb.data());
}

}  // namespace kryvon
