// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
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

// Deflate for pictures of long runs: a byte that repeats the one before it, three times or more,
// is a match at distance 1; all in one block of the fixed Huffman codes. Each row is filtered
// "up" first (the bytes less those above), so that what repeats from row to row is runs of zeros.
class RunDeflate {
 public:
  // The zlib stream of the PNG image data of `rows` (`height` rows of `width` bytes each).
  static std::vector<std::uint8_t> Compress(const std::uint8_t* rows, int width, int height) {
    static const Codes codes;
    RunDeflate deflate(codes);
    deflate.out_.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 4);
    deflate.out_ = {0x78, 0x01};  // deflate, 32K window, no dictionary, fastest
    deflate.Bits(3, 3);           // the last block, fixed codes
    std::vector<std::uint8_t> data(static_cast<std::size_t>(width + 1) * height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = data.data() + static_cast<std::size_t>(y) * (width + 1);
      const std::uint8_t* row = rows + static_cast<std::size_t>(y) * width;
      *out++ = y == 0 ? 0 : 2;  // none for the first row, "up" for the others
      for (int x = 0; x < width; ++x)
        out[x] = static_cast<std::uint8_t>(y == 0 ? row[x] : row[x] - row[x - width]);
    }
    for (std::size_t at = 0; at < data.size();) {
      std::size_t run = 0;
      if (at > 0) {
        const std::size_t longest = std::min<std::size_t>(258, data.size() - at);
        while (run < longest && data[at + run] == data[at - 1]) ++run;
      }
      if (run >= 3) {
        deflate.Length(static_cast<int>(run));
        deflate.Bits(0, 5);  // distance 1
        at += run;
      } else {
        deflate.Symbol(data[at++]);
      }
    }
    deflate.Symbol(256);  // end of block
    if (deflate.count_ > 0) deflate.out_.push_back(static_cast<std::uint8_t>(deflate.bits_));
    const auto adler = static_cast<std::uint32_t>(
        adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
      deflate.out_.push_back(static_cast<std::uint8_t>(adler >> shift));
    return std::move(deflate.out_);
  }

 private:
  // The fixed literal/length codes, bit-reversed as they go out, and their lengths.
  struct Codes {
    Codes() {
      for (int symbol = 0; symbol < 288; ++symbol) {
        int code, length;
        if (symbol < 144) {
          code = 0x30 + symbol, length = 8;
        } else if (symbol < 256) {
          code = 0x190 + symbol - 144, length = 9;
        } else if (symbol < 280) {
          code = symbol - 256, length = 7;
        } else {
          code = 0xC0 + symbol - 280, length = 8;
        }
        std::uint32_t reversed = 0;
        for (int bit = 0; bit < length; ++bit)
          reversed |= static_cast<std::uint32_t>((code >> bit) & 1) << (length - 1 - bit);
        bits[static_cast<std::size_t>(symbol)] = reversed;
        lengths[static_cast<std::size_t>(symbol)] = length;
      }
    }
    std::array<std::uint32_t, 288> bits{};
    std::array<int, 288> lengths{};
  };

  explicit RunDeflate(const Codes& codes) : codes_(codes) {}

  // `count` bits of `value`, the lowest first.
  void Bits(std::uint32_t value, int count) {
    bits_ |= std::uint64_t{value} << count_;
    count_ += count;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Symbol(int symbol) {
    Bits(codes_.bits[static_cast<std::size_t>(symbol)],
         codes_.lengths[static_cast<std::size_t>(symbol)]);
  }
  // A match length, 3..258: its code and extra bits.
  void Length(int length) {
    static constexpr std::array<int, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int code = 28;
    while (kBase[static_cast<std::size_t>(code)] > length) --code;
    Symbol(257 + code);
    const int extra = kExtra[static_cast<std::size_t>(code)];
    if (extra > 0)
      Bits(static_cast<std::uint32_t>(length - kBase[static_cast<std::size_t>(code)]), extra);
  }

  const Codes& codes_;
  std::vector<std::uint8_t> out_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

// A picture of attributes as a 4-bit palette PNG: each pixel its attribute, each palette entry the
// attribute's colour. libpng writes the chunks around the image data, which is compressed here;
// it reports failures by longjmp: nothing here changes after setjmp.
bool EncodePng(std::FILE* file, const std::vector<std::uint8_t>& image_data,
               const png_color* colours) {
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
  png_write_info(png, info);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), image_data.data(),
                  image_data.size());
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
  const Damage& damage = damage_.Look(frame);
  if (!frame.graphics()) {
    picture.fill(0);
  } else {
    for (int row = 1; row <= kRows; ++row) {
      if (damage.Row(row)) frame.Unpack(row, row, picture);
    }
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

  // Made before the file: running out of memory here leaves nothing behind.
  const std::vector<std::uint8_t> image_data =
      RunDeflate::Compress(rows.data(), kScreenWidth / 2, kScreenHeight);

  char temporary[48];
  const int fd = CreateTemporary(folder_fd_, name, temporary);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  bool written = file != nullptr && EncodePng(file, image_data, colours);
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
