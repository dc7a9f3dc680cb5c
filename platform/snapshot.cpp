// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/posix/message.h"

namespace kryvon {

SnapshotWriter::SnapshotWriter(std::string folder)
    : folder_(std::move(folder)), picture_(std::make_unique<Page>()) {}

SnapshotWriter::~SnapshotWriter() {
  if (folder_fd_ >= 0) close(folder_fd_);
}

void SnapshotWriter::Show(const FrameView& frame, WaitPoint point) {
  if (point == WaitPoint::Key) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", ++count_);
  int error = 0;
  try {
    if (OpenFolder() && Write(frame, name)) return;
    error = errno;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (reported_) return;
  reported_ = true;
  ReportError("cannot write snapshots to " + Printable(folder_) + ": " + std::strerror(error));
}

bool SnapshotWriter::OpenFolder() {
  if (folder_fd_ >= 0) return true;
  std::error_code ignored;  // an existing folder, or one that cannot be made: open() tells
  std::filesystem::create_directories(folder_, ignored);
  folder_fd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder_fd_ >= 0;
}

namespace {

// The writer reports a failed picture itself, once: libpng stays silent.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

png_structp CreatePngWriter() {
  return png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
}

// A new file of the program's own in the folder, under a temporary name: an exclusive create never
// follows a link someone left there. -1 when none can be made.
int CreateTemporary(int folder_fd, const char* name, char (&temporary)[48]) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(temporary, sizeof temporary, ".%s.%d.%d", name, static_cast<int>(getpid()),
                  attempt);
    const int fd =
        openat(folder_fd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A picture of attributes as a 4-bit palette PNG: each pixel its attribute, each palette entry the
// attribute's colour. libpng reports failures by longjmp: nothing here changes after setjmp.
bool EncodePng(std::FILE* file, const std::uint8_t* rows, const png_color* colours) {
  png_structp png = CreatePngWriter();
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
  png_structp png = CreatePngWriter();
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

bool SnapshotWriter::Write(const FrameView& frame, const char* name) {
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

  char temporary[48];
  const int fd = CreateTemporary(folder_fd_, name, temporary);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  bool written = file != nullptr && EncodePng(file, rows.data(), colours);
  int error = errno;
  if (file != nullptr ? std::fclose(file) != 0 : close(fd) != 0) {
    if (written) error = errno;
    written = false;
  }
  // The rename replaces whatever had the name (a link included) and never writes through it.
  if (written && renameat(folder_fd_, temporary, folder_fd_, name) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    unlinkat(folder_fd_, temporary, 0);
    errno = error;
  }
  return written;
}

}  // namespace kryvon
