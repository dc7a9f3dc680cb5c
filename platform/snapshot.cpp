// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/posix/message.h"

namespace kryvon {

SnapshotWriter::SnapshotWriter(std::string folder)
    : folder_(std::move(folder)), files_(folder_), picture_(std::make_unique<Page>()) {}

SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::Show(const FrameView& frame, WaitPoint point) {
  if (point == WaitPoint::Key) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", ++count_);
  // No memory left ends the program by its one way out (main): going on, it would fail again
  // elsewhere, and the failure is one line.
  if (files_.Open() && Write(frame, name)) return;
  const int error = errno;
  if (reported_) return;
  reported_ = true;
  ReportError("cannot write snapshots to " + Printable(folder_) + ": " + std::strerror(error));
}

namespace {

// Each pixel row of a snapshot's image data: its filter type, 0 (none), then two pixels a byte,
// the left one in the high bits.
constexpr int kRowBytes = kScreenWidth / 2;
constexpr int kFilteredRowBytes = kRowBytes + 1;

// A code of deflate's fixed Huffman codes, with what follows it, in the order it goes out: the
// lowest bit first.
struct Code {
  std::uint64_t bits = 0;
  int count = 0;
};

constexpr std::uint64_t Reversed(std::uint64_t code, int length) {
  std::uint64_t reversed = 0;
  for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
  return reversed;
}

constexpr Code SymbolCode(int symbol) {
  if (symbol < 144) return {Reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {Reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {Reversed(symbol - 256, 7), 7};
  return {Reversed(0xC0 + symbol - 280, 8), 8};
}

// A match of `length` (3..258) bytes at distance 1: the byte before, repeated.
constexpr Code RunCode(int length) {
  constexpr std::array<int, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::array<int, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::size_t index = 28;
  while (kBase[index] > length) --index;
  Code code = SymbolCode(257 + static_cast<int>(index));
  code.bits |= static_cast<std::uint64_t>(length - kBase[index]) << code.count;
  code.count += kExtra[index] + 5;  // then distance code 0, five zero bits
  return code;
}

struct FixedCodes {
  constexpr FixedCodes() {
    for (int byte = 0; byte < 256; ++byte)
      literal[static_cast<std::size_t>(byte)] = SymbolCode(byte);
    for (int length = 3; length <= 258; ++length)
      run[static_cast<std::size_t>(length)] = RunCode(length);
  }
  std::array<Code, 256> literal{};
  std::array<Code, 259> run{};  // a byte repeated `length` times: a match at distance 1
  Code end_of_block = SymbolCode(256);
};
constexpr FixedCodes kCodes;

// Bits into 64-bit words, the lowest first.
class BitWriter {
 public:
  explicit BitWriter(std::uint64_t* words) : start_(words), next_(words) {}
  // `count` (1..64) bits; none above them set.
  void Put(std::uint64_t bits, int count) {
    pending_ |= bits << filled_;
    if (filled_ + count < 64) {
      filled_ += count;
      return;
    }
    *next_++ = pending_;
    pending_ = filled_ == 0 ? 0 : bits >> (64 - filled_);
    filled_ += count - 64;
  }
  void Put(const Code& code) { Put(code.bits, code.count); }
  void Append(const std::uint64_t* words, int count) {
    for (; count >= 64; count -= 64) Put(*words++, 64);
    if (count > 0) Put(*words, count);
  }
  // The number of bits written; the last word holds the rest.
  int Finish() {
    const int count = static_cast<int>(next_ - start_) * 64 + filled_;
    if (filled_ > 0) *next_ = pending_;
    return count;
  }

 private:
  std::uint64_t* start_;
  std::uint64_t* next_;
  std::uint64_t pending_ = 0;
  int filled_ = 0;
};

// The rows remembered: the pictures of a session show a few hundred. When they are all taken, the
// encoder starts over.
constexpr std::size_t kKnownRows = 2048;
constexpr std::size_t kSlots = 2 * kKnownRows;  // a power of two, half of them free at most
// The most bits a row's code takes: a 9-bit literal for each byte but the filter type's 8 bits.
constexpr std::size_t kRowWords = (kFilteredRowBytes * 9 + 63) / 64;
// The whole image data, each row coded on its own, and the block's 3 + 7 bits.
constexpr std::size_t kStreamWords = kScreenHeight * kRowWords + 1;

// Independent multiplications, so that the hash of a row takes little longer than reading it: rows
// of the same hash are told apart by their bytes.
std::uint64_t HashOf(const std::uint8_t* row) {
  std::uint64_t hash = 0;
  for (int at = 0; at < kRowBytes; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + at, sizeof word);
    hash = std::rotl(hash, 27) + (word + static_cast<std::uint64_t>(at)) * 0x9E3779B97F4A7C15u;
  }
  return hash ^ hash >> 31;
}

// Two pixels a byte, the left one in the high bits.
void PackRow(const std::uint8_t* pixels, std::uint8_t* row) {
  for (int at = 0; at < kRowBytes; ++at)
    row[at] = static_cast<std::uint8_t>(pixels[2 * at] << 4 | pixels[2 * at + 1]);
}

// The CRC-32 of PNG's chunks, eight bytes a step through eight tables: table k holds the CRC of
// each byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? 0xEDB88320 ^ crc >> 1 : crc >> 1;
    tables[0][byte] = crc;
  }
  for (std::size_t table = 1; table < 8; ++table) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t before = tables[table - 1][byte];
      tables[table][byte] = before >> 8 ^ tables[0][before & 0xFF];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

constexpr std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  const CrcTables& t = kCrcTables;
  std::uint32_t crc = 0xFFFFFFFF;
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint32_t low = crc ^ Load32(data);
    const std::uint32_t high = Load32(data + 4);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ crc >> 8;
  return crc ^ 0xFFFFFFFF;
}

// Adler-32, the zlib stream's sum of the image data: sums of one row, joined row after row.
constexpr std::uint32_t kAdlerModulus = 65521;

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t low = 1, high = 0;
  while (size > 0) {
    // The most bytes whose sums cannot overflow before they are reduced.
    std::size_t chunk = std::min<std::size_t>(size, 5552);
    size -= chunk;
    for (; chunk > 0; --chunk) {
      low += *data++;
      high += low;
    }
    low %= kAdlerModulus;
    high %= kAdlerModulus;
  }
  return high << 16 | low;
}

// The sum of `first`'s bytes followed by `second`'s `second_size` bytes.
std::uint32_t Adler32Joined(std::uint32_t first, std::uint32_t second, std::size_t second_size) {
  const std::uint64_t size = second_size % kAdlerModulus;
  const std::uint64_t first_low = first & 0xFFFF, first_high = first >> 16;
  const std::uint64_t second_low = second & 0xFFFF, second_high = second >> 16;
  const auto low =
      static_cast<std::uint32_t>((first_low + second_low + kAdlerModulus - 1) % kAdlerModulus);
  const auto high = static_cast<std::uint32_t>(
      (first_high + second_high + size * first_low % kAdlerModulus + kAdlerModulus - size) %
      kAdlerModulus);
  return high << 16 | low;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, type and data, then the CRC of the type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
  PutBigEndian(out, static_cast<std::uint32_t>(size));
  const std::size_t typed = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  PutBigEndian(out, Crc32(out.data() + typed, size + 4));
}

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::size_t kHeaderSize = 13;
constexpr std::array<std::uint8_t, kHeaderSize> kHeader = {0,
                                                           0,
                                                           kScreenWidth >> 8,
                                                           kScreenWidth & 0xFF,
                                                           0,
                                                           0,
                                                           kScreenHeight >> 8,
                                                           kScreenHeight & 0xFF,
                                                           4,
                                                           3,  // 4 bits a pixel, a palette
                                                           0,
                                                           0,
                                                           0};

}  // namespace

// The code of a row filtered "up" (its bytes less those of the row above, the first row's less
// zeros), each run of 3 or more alike a match at distance 1, and the Adler-32 sum of the row's
// filtered bytes with its filter type. Known by the row and the row above.
struct SnapshotEncoder::RowCode {
  std::uint64_t hash = 0;
  std::array<std::uint8_t, kRowBytes> above{};
  std::array<std::uint8_t, kRowBytes> row{};
  std::uint32_t adler = 0;
  int bit_count = 0;
  std::array<std::uint64_t, kRowWords> words{};
};

SnapshotEncoder::SnapshotEncoder() = default;
SnapshotEncoder::~SnapshotEncoder() = default;

void SnapshotEncoder::Code(const std::uint8_t* row, const std::uint8_t* above, RowCode& code) {
  std::array<std::uint8_t, kFilteredRowBytes> filtered;
  filtered[0] = 2;  // the filter type, "up"
  for (int at = 0; at < kRowBytes; ++at)
    filtered[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(row[at] - above[at]);
  BitWriter writer(code.words.data());
  writer.Put(kCodes.literal[filtered[0]]);
  for (std::size_t at = 1; at < filtered.size();) {
    const std::uint8_t byte = filtered[at];
    std::size_t run = 0;
    while (run < 258 && at + run < filtered.size() && filtered[at + run] == filtered[at - 1]) ++run;
    if (run >= 3) {
      writer.Put(kCodes.run[run]);
      at += run;
    } else {
      writer.Put(kCodes.literal[byte]);
      ++at;
    }
  }
  code.bit_count = writer.Finish();
  code.adler = Adler32(filtered.data(), filtered.size());
}

const SnapshotEncoder::RowCode& SnapshotEncoder::CodeOf(const std::uint8_t* row,
                                                        const std::uint8_t* above,
                                                        std::uint64_t hash) {
  std::size_t slot = hash & (kSlots - 1);
  for (; slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
    const RowCode& known = known_rows_[slots_[slot] - 1];
    if (known.hash == hash && std::memcmp(known.row.data(), row, kRowBytes) == 0 &&
        std::memcmp(known.above.data(), above, kRowBytes) == 0)
      return known;
  }
  if (known_rows_.size() == kKnownRows) {
    known_rows_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    slot = hash & (kSlots - 1);
  }
  RowCode& code = known_rows_.emplace_back();
  slots_[slot] = static_cast<std::uint32_t>(known_rows_.size());
  code.hash = hash;
  std::memcpy(code.row.data(), row, kRowBytes);
  std::memcpy(code.above.data(), above, kRowBytes);
  Code(row, above, code);
  return code;
}

const std::vector<std::uint8_t>& SnapshotEncoder::Encode(const Page& picture,
                                                         const std::array<Rgb, 16>& colours) {
  if (words_.empty()) {
    // All or nothing: a failure here (no memory) leaves the encoder as it was.
    std::vector<std::uint32_t> slots(kSlots);
    auto unchanged_row = std::make_unique<RowCode>();
    const std::array<std::uint8_t, kRowBytes> zeros{};
    Code(zeros.data(), zeros.data(), *unchanged_row);
    std::vector<std::uint64_t> words(kStreamWords);
    slots_ = std::move(slots);
    unchanged_row_ = std::move(unchanged_row);
    words_ = std::move(words);
  }
  BitWriter stream(words_.data());
  stream.Put(3, 3);                                           // the last block, fixed codes
  std::uint32_t adler = 1;                                    // the sum of no bytes
  std::array<std::array<std::uint8_t, kRowBytes>, 2> rows{};  // the row above the first: zeros
  std::uint64_t above_hash = HashOf(rows[1].data());
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* row = rows[static_cast<std::size_t>(y & 1)].data();
    const std::uint8_t* above = rows[static_cast<std::size_t>(~y & 1)].data();
    PackRow(picture.data() + static_cast<std::size_t>(y) * kScreenWidth, row);
    const RowCode* code = unchanged_row_.get();
    if (std::memcmp(row, above, kRowBytes) != 0) {
      const std::uint64_t hash = HashOf(row);
      code = &CodeOf(row, above, hash ^ std::rotl(above_hash, 1));
      above_hash = hash;
    }
    stream.Append(code->words.data(), code->bit_count);
    adler = Adler32Joined(adler, code->adler, kFilteredRowBytes);
  }
  stream.Put(kCodes.end_of_block);
  const auto stream_bytes = static_cast<std::size_t>((stream.Finish() + 7) / 8);

  // The image data: the zlib header (deflate, 32K window, fastest), the stream, the Adler-32 sum.
  const std::size_t data_size = 2 + stream_bytes + 4;
  std::array<std::uint8_t, 48> palette;
  for (std::size_t entry = 0; entry < 16; ++entry) {
    palette[3 * entry] = colours[entry].r;
    palette[3 * entry + 1] = colours[entry].g;
    palette[3 * entry + 2] = colours[entry].b;
  }
  file_.clear();
  file_.reserve(kSignature.size() + 3 * kChunkFrame + kHeaderSize + palette.size() + data_size +
                kChunkFrame + 8);  // the stream's last word goes in whole
  file_.insert(file_.end(), kSignature.begin(), kSignature.end());
  PutChunk(file_, "IHDR", kHeader.data(), kHeader.size());
  PutChunk(file_, "PLTE", palette.data(), palette.size());
  // The image data goes straight into its chunk.
  PutBigEndian(file_, static_cast<std::uint32_t>(data_size));
  const std::size_t typed = file_.size();
  file_.insert(file_.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
  const std::size_t stream_at = file_.size();
  const std::size_t words = (stream_bytes + 7) / 8;
  file_.resize(stream_at + words * 8);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(file_.data() + stream_at, words_.data(), words * 8);
  } else {
    for (std::size_t at = 0; at < words * 8; ++at)
      file_[stream_at + at] = static_cast<std::uint8_t>(words_[at / 8] >> (at % 8 * 8));
  }
  file_.resize(stream_at + stream_bytes);
  PutBigEndian(file_, adler);
  PutBigEndian(file_, Crc32(file_.data() + typed, file_.size() - typed));
  PutChunk(file_, "IEND", nullptr, 0);
  return file_;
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
  std::array<Rgb, 16> colours{};
  if (frame.graphics()) {
    for (std::size_t attribute = 0; attribute < 16; ++attribute)
      colours[attribute] = EgaColour(frame.palette()[attribute]);
  }
  // Made before the file: running out of memory here leaves nothing behind.
  const std::vector<std::uint8_t>& png = encoder_.Encode(picture, colours);

  std::FILE* file = files_.CreateTemporary(name);
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return files_.Finish(file, written, name);
}

}  // namespace kryvon
