// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace kryvon {

SnapshotWriter::SnapshotWriter(std::string folder)
    : folder_(std::move(folder)), picture_(std::make_unique<Page>()) {}

SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::Show(const FrameView& frame, WaitPoint point) {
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

// A picture of attributes as a 4-bit palette PNG: each pixel its attribute, each palette entry the
// attribute's colour. libpng reports failures by longjmp: nothing here changes after setjmp.
bool EncodePng(std::FILE* file, const std::uint8_t* rows, const png_color* colours) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 16);
  // Long runs of one attribute: run-length coding alone packs them well, and fast.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, 3);                        // Z_RLE
  png_set_compression_buffer_size(png, std::size_t{1} << 17);  // the picture in one piece
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y)
    png_write_row(png, rows + static_cast<std::size_t>(y) * (kScreenWidth / 2));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The same for RGB pixels.
bool EncodeRgbPng(std::FILE* file, int width, int height, const std::uint8_t* rgb) {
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
  const bool encoded = EncodeRgbPng(file, width, height, rgb);
  const bool written = std::fclose(file) == 0 && encoded;
  if (!written) std::remove(path.c_str());
  return written;
}

bool SnapshotWriter::Write(const FrameView& frame, const std::string& path) {
  Page& picture = *picture_;
  if (!frame.graphics()) {
    picture.fill(0);
    picture_known_ = false;
  } else {
    const bool whole = !picture_known_ || picture_page_ != frame.page();
    for (int row = 1; row <= kRows; ++row) {
      if (whole || frame.RowChangedSince(row, picture_frame_)) frame.Unpack(row, row, picture);
    }
    picture_known_ = true;
    picture_page_ = frame.page();
    picture_frame_ = frame.number();
  }
  // Two pixels a byte, the left one in the high bits.
  std::vector<std::uint8_t> rows(picture.size() / 2);
  for (std::size_t at = 0; at < rows.size(); ++at)
    rows[at] = static_cast<std::uint8_t>(picture[2 * at] << 4 | picture[2 * at + 1]);
  png_color colours[16];
  for (int attribute = 0; attribute < 16; ++attribute) {
    const Rgb colour = frame.graphics() ? EgaColour(frame.palette()[attribute]) : Rgb{};
    colours[attribute] = png_color{colour.r, colour.g, colour.b};
  }

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool encoded = EncodePng(file, rows.data(), colours);
  const bool written = std::fclose(file) == 0 && encoded;
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace kryvon
