// SPDX-License-Identifier: MIT
#include "platform/snapshot.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/message.h"

namespace kryvon {

SnapshotWriter::SnapshotWriter(std::string folder) : folder_(std::move(folder)), files_(folder_) {}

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

// Each pixel row of a snapshot's image data: its filter type, then two pixels a byte, the left one
// in the high bits.
constexpr int kRowBytes = kScreenWidth / 2;
constexpr int kFilteredRowBytes = kRowBytes + 1;
// A text row's pixel rows, packed; and filtered, as the image data has them.
constexpr std::size_t kLinesBytes = std::size_t{kRowBytes} * kCellHeight;
constexpr std::size_t kFilteredLinesBytes = std::size_t{kFilteredRowBytes} * kCellHeight;

// A Huffman code with what follows it, in the order it goes out: the lowest bit first.
struct Code {
  std::uint64_t bits = 0;
  int count = 0;
};

constexpr std::uint64_t Reversed(std::uint64_t code, int length) {
  std::uint64_t reversed = 0;
  for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
  return reversed;
}

// Deflate's alphabets: literal bytes, the end of a block, match lengths; the code lengths' own.
constexpr std::size_t kLiteralSymbols = 286;
constexpr std::size_t kEndOfBlock = 256;
constexpr std::size_t kLengthSymbols = 19;
constexpr int kLongestCode = 15;
constexpr int kLongestLengthCode = 7;

// A match of `length` (3..258) bytes: its symbol, then `extra` bits of `offset`.
struct Run {
  std::uint16_t symbol = 0;
  std::uint8_t extra = 0;
  std::uint8_t offset = 0;
};

constexpr auto kRuns = [] {
  constexpr std::array<int, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::array<int, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<Run, 259> runs{};
  for (int length = 3; length <= 258; ++length) {
    std::size_t index = 28;
    while (kBase[index] > length) --index;
    runs[static_cast<std::size_t>(length)] = {static_cast<std::uint16_t>(257 + index),
                                              static_cast<std::uint8_t>(kExtra[index]),
                                              static_cast<std::uint8_t>(length - kBase[index])};
  }
  return runs;
}();

// The code lengths of a Huffman code for symbols seen `counts` times (0: never), none longer than
// `limit`: where the code would be longer, the counts are halved until it is not.
template <std::size_t kSize>
std::array<std::uint8_t, kSize> CodeLengths(std::array<std::uint32_t, kSize> counts, int limit) {
  // Two symbols at least, so that each has a code of one bit or more.
  std::size_t used = 0;
  for (const std::uint32_t count : counts) used += count != 0 ? 1 : 0;
  for (std::size_t symbol = 0; used < 2; ++symbol) {
    if (counts[symbol] == 0) {
      counts[symbol] = 1;
      ++used;
    }
  }
  std::array<std::uint8_t, kSize> lengths{};
  for (;;) {
    // The leaves by weight, then the inner nodes in the order made, which is by weight too.
    std::array<std::uint16_t, kSize> leaves;
    std::size_t leaf_count = 0;
    for (std::size_t symbol = 0; symbol < kSize; ++symbol)
      if (counts[symbol] != 0) leaves[leaf_count++] = static_cast<std::uint16_t>(symbol);
    std::sort(leaves.begin(), leaves.begin() + static_cast<long>(leaf_count),
              [&counts](std::uint16_t a, std::uint16_t b) { return counts[a] < counts[b]; });
    std::array<std::uint64_t, 2 * kSize> weight;
    std::array<std::uint16_t, 2 * kSize> parent;
    for (std::size_t leaf = 0; leaf < leaf_count; ++leaf) weight[leaf] = counts[leaves[leaf]];
    std::size_t next_leaf = 0, next_inner = leaf_count, made = leaf_count;
    const auto lightest = [&] {
      return next_leaf < leaf_count &&
                     (next_inner == made || weight[next_leaf] <= weight[next_inner])
                 ? next_leaf++
                 : next_inner++;
    };
    for (; made < 2 * leaf_count - 1; ++made) {
      const std::size_t first = lightest(), second = lightest();
      weight[made] = weight[first] + weight[second];
      parent[first] = parent[second] = static_cast<std::uint16_t>(made);
    }
    std::array<std::uint8_t, 2 * kSize> depth;
    depth[made - 1] = 0;
    int deepest = 0;
    for (std::size_t node = made - 1; node-- > 0;) {
      depth[node] = static_cast<std::uint8_t>(depth[parent[node]] + 1);
      deepest = std::max<int>(deepest, depth[node]);
    }
    if (deepest <= limit) {
      for (std::size_t leaf = 0; leaf < leaf_count; ++leaf) lengths[leaves[leaf]] = depth[leaf];
      return lengths;
    }
    for (std::uint32_t& count : counts) count = (count + 1) / 2;
  }
}

// The canonical codes of those lengths.
template <std::size_t kSize>
std::array<Code, kSize> CodesOf(const std::array<std::uint8_t, kSize>& lengths) {
  std::array<int, kLongestCode + 1> of_length{};
  for (const std::uint8_t length : lengths) ++of_length[length];
  of_length[0] = 0;
  std::array<std::uint64_t, kLongestCode + 1> next{};
  for (std::size_t length = 1, code = 0; length <= kLongestCode; ++length) {
    code = (code + static_cast<std::size_t>(of_length[length - 1])) << 1;
    next[length] = code;
  }
  std::array<Code, kSize> codes{};
  for (std::size_t symbol = 0; symbol < kSize; ++symbol) {
    const int length = lengths[symbol];
    if (length != 0)
      codes[symbol] = {Reversed(next[static_cast<std::size_t>(length)]++, length), length};
  }
  return codes;
}

// Bits into 64-bit words, the lowest first.
class BitWriter {
 public:
  explicit BitWriter(std::uint64_t* words) : start_(words), next_(words) {}
  // `count` (1..63) bits; none above them set.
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
  // The number of bits written; the last word holds the rest.
  std::size_t Finish() {
    const std::size_t count =
        static_cast<std::size_t>(next_ - start_) * 64 + static_cast<std::size_t>(filled_);
    if (filled_ > 0) *next_ = pending_;
    return count;
  }

 private:
  std::uint64_t* start_;
  std::uint64_t* next_;
  std::uint64_t pending_ = 0;
  int filled_ = 0;
};

// The pieces remembered: the pictures of a session show a few hundred text rows. When they are
// all taken, the encoder starts over.
constexpr std::size_t kKnownPieces = 512;
constexpr std::size_t kSlots = 2 * kKnownPieces;  // a power of two, half of them free at most

// A row's key: the last pixel row of the text row above (packed; zeros above the first), which its
// first pixel row is filtered against, then how it is known, then what tells its pixels.
enum KeyKind : std::uint8_t {
  kBySteps,   // the row's place when steps were drawn on it (0 without), their count, what was
              // written to its cells, the steps
  kByPixels,  // its packed pixel rows
};
constexpr std::size_t kKindAt = kRowBytes;
constexpr std::size_t kKeyBodyAt = kKindAt + 1;
constexpr std::size_t kStepsAt = kKeyBodyAt + 2 + kColumns * sizeof(CellWritten);
constexpr std::size_t kLongestKey =
    std::max(kStepsAt + DrawnSteps::kKept * sizeof(DrawnStep), kKeyBodyAt + kLinesBytes);

// Independent multiplications, so that the hash of a key takes little longer than reading it:
// keys of the same hash are told apart by their bytes.
std::uint64_t HashOf(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t hash = size;
  const auto mix = [&hash](std::uint64_t word, std::size_t at) {
    hash = std::rotl(hash, 27) + (word + at) * 0x9E3779B97F4A7C15u;
  };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    mix(word, at);
  }
  if (at < size) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, size - at);
    mix(word, at);
  }
  return hash ^ hash >> 31;
}

// The 14 pixel rows of a text row of attributes, from its first: two pixels a byte, the left one
// in the high bits.
void PackLines(const std::uint8_t* pixels, std::uint8_t* lines) {
  for (std::size_t at = 0; at < kLinesBytes; ++at)
    lines[at] = static_cast<std::uint8_t>(pixels[2 * at] << 4 | pixels[2 * at + 1]);
}

// The CRC-32 of PNG's chunks, eight bytes a step through eight tables: table k holds the CRC of
// each byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr std::uint32_t kCrcPolynomial = 0xEDB88320;  // its bits reversed, x^0 the highest

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? kCrcPolynomial ^ crc >> 1 : crc >> 1;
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

// The CRC of bytes that `crc` is the CRC of, followed by `data` (of nothing, 0).
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const CrcTables& t = kCrcTables;
  crc = ~crc;
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint32_t low = crc ^ Load32(data);
    const std::uint32_t high = Load32(data + 4);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ crc >> 8;
  return ~crc;
}

// CRCs joined: the CRC of bytes A followed by bytes B is CRC(A) x^(8 |B|) + CRC(B), modulo the
// CRC's polynomial, with the polynomials' bits reversed as the CRC has them.
constexpr std::uint32_t CrcProduct(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? b >> 1 ^ kCrcPolynomial : b >> 1;
  }
  return product;
}

// x^(8 size): what a CRC followed by `size` bytes is multiplied by.
constexpr std::uint32_t CrcShift(std::size_t size) {
  std::uint32_t power = 1u << 31;   // x^0
  std::uint32_t square = 1u << 23;  // x^8
  for (; size != 0; size >>= 1) {
    if ((size & 1) != 0) power = CrcProduct(power, square);
    square = CrcProduct(square, square);
  }
  return power;
}

// A product by one polynomial, made of a table of its products by each nibble at each place.
class CrcMultiplier {
 public:
  CrcMultiplier() = default;
  explicit CrcMultiplier(std::uint32_t factor) {
    std::array<std::uint32_t, 32> by_bit;  // by the bit of each power, x^31 the lowest
    for (std::size_t bit = 32; bit-- > 0;) {
      by_bit[bit] = factor;
      factor = (factor & 1) != 0 ? factor >> 1 ^ kCrcPolynomial : factor >> 1;
    }
    for (std::size_t place = 0; place < 8; ++place) {
      for (std::size_t nibble = 0; nibble < 16; ++nibble) {
        std::uint32_t product = 0;
        for (std::size_t bit = 0; bit < 4; ++bit)
          if ((nibble >> bit & 1) != 0) product ^= by_bit[4 * place + bit];
        by_nibble_[place][nibble] = product;
      }
    }
  }
  std::uint32_t operator()(std::uint32_t value) const {
    std::uint32_t product = 0;
    for (std::size_t place = 0; place < 8; ++place)
      product ^= by_nibble_[place][value >> 4 * place & 0xF];
    return product;
  }

 private:
  std::array<std::array<std::uint32_t, 16>, 8> by_nibble_{};
};

// Adler-32, the zlib stream's sum of the image data: sums of one text row, joined row after row.
constexpr std::uint32_t kAdlerModulus = 65521;

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t low = 1, high = 0;
  while (size > 0) {
    // The most bytes whose sums cannot overflow before they are reduced. In them each byte adds
    // to the low sum once, and to the high sum once for itself and once for each byte after it.
    const std::size_t chunk = std::min<std::size_t>(size, 5552);
    std::uint32_t sum = 0, weighted = 0;
    for (std::size_t at = 0; at < chunk; ++at) {
      sum += data[at];
      weighted += static_cast<std::uint32_t>(chunk - at) * data[at];
    }
    high =
        static_cast<std::uint32_t>((high + std::uint64_t{low} * chunk + weighted) % kAdlerModulus);
    low = (low + sum) % kAdlerModulus;
    data += chunk;
    size -= chunk;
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

std::uint8_t* PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<std::uint8_t>(value >> shift);
  return out;
}

// A chunk: its length, type and data, then the CRC of the type and data. Returns its end.
std::uint8_t* PutChunk(std::uint8_t* out, const char (&type)[5], const std::uint8_t* data,
                       std::size_t size) {
  out = PutBigEndian(out, static_cast<std::uint32_t>(size));
  std::uint8_t* const typed = out;
  out = std::copy(type, type + 4, out);
  out = std::copy(data, data + size, out);
  return PutBigEndian(out, Crc32(0, typed, size + 4));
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
constexpr std::size_t kPaletteSize = 48;
// Where the image data's chunk starts: its length, its type, then the zlib header.
constexpr std::size_t kImageDataAt =
    kSignature.size() + 2 * kChunkFrame + kHeaderSize + kPaletteSize;
constexpr std::size_t kImageDataBytes = 2 + kRows * 6'000 + 6;  // room for noise, reserved at once

}  // namespace

// The image data of a text row: its 14 pixel rows filtered "up" (less the bytes of the pixel row
// above), in a block of Huffman codes of its own (each run of 3 or more alike a match at distance
// 1) followed by an empty stored block, which ends it on a byte. So pieces join by their bytes, and
// their sums by arithmetic. Known by its key, which holds the pixel row above it.
struct SnapshotEncoder::Piece {
  std::uint64_t hash = 0;
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc = 0;
  CrcMultiplier crc_shift;                          // by CrcShift of the bytes
  std::uint32_t adler = 0;                          // of the filtered pixel rows
  std::array<std::uint8_t, kRowBytes> last_line{};  // the key of the row below begins with it
  std::uint64_t last_line_hash = 0;
};

namespace {

// How many of the bytes from `at` on (258 at most) are the byte before, eight at a time.
std::size_t RunAt(const std::uint8_t* bytes, std::size_t at, std::size_t size) {
  const std::uint64_t repeated = 0x0101010101010101u * bytes[at - 1];
  const std::size_t most = std::min<std::size_t>(258, size - at);
  std::size_t run = 0;
  for (; run + 8 <= most; run += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at + run, sizeof word);
    const std::uint64_t different = word ^ repeated;
    if (different != 0) {
      const int same_bits = std::endian::native == std::endian::little
                                ? std::countr_zero(different)
                                : std::countl_zero(different);
      return run + static_cast<std::size_t>(same_bits / 8);
    }
  }
  while (run < most && bytes[at + run] == bytes[at - 1]) ++run;
  return run;
}

void CodeLines(const std::uint8_t* above, const std::uint8_t* lines,
               std::vector<std::uint8_t>& bytes, std::uint32_t& adler) {
  std::array<std::uint8_t, kFilteredLinesBytes> filtered;
  for (std::size_t line = 0; line < kCellHeight; ++line) {
    std::uint8_t* out = filtered.data() + line * kFilteredRowBytes;
    const std::uint8_t* row = lines + line * kRowBytes;
    const std::uint8_t* row_above = line == 0 ? above : row - kRowBytes;
    out[0] = 2;  // the filter type, "up"
    for (std::size_t at = 0; at < kRowBytes; ++at)
      out[at + 1] = static_cast<std::uint8_t>(row[at] - row_above[at]);
  }
  adler = Adler32(filtered.data(), filtered.size());

  // The bytes as literals and runs (a match at distance 1: the byte before, repeated), counted.
  constexpr std::uint16_t kRunMark = 0x8000;  // a run's length, or else a literal byte
  std::array<std::uint16_t, kFilteredLinesBytes> tokens;
  std::size_t token_count = 0;
  std::array<std::uint32_t, kLiteralSymbols> counts{};
  counts[kEndOfBlock] = 1;
  for (std::size_t at = 0; at < filtered.size();) {
    const std::size_t run = at > 0 ? RunAt(filtered.data(), at, filtered.size()) : 0;
    if (run >= 3) {
      tokens[token_count++] = static_cast<std::uint16_t>(kRunMark | run);
      ++counts[kRuns[run].symbol];
      at += run;
    } else {
      tokens[token_count++] = filtered[at];
      ++counts[filtered[at]];
      ++at;
    }
  }
  const auto literal_lengths = CodeLengths(counts, kLongestCode);
  const auto literal_codes = CodesOf(literal_lengths);
  std::size_t literal_used = kLiteralSymbols;
  while (literal_lengths[literal_used - 1] == 0) --literal_used;

  // The code lengths, the literals' then the two distances' (each one bit: only distance 1 is
  // used), in runs: 16 repeats the length before 3..6 times, 17 and 18 give 3..10 and 11..138
  // zeros.
  std::array<std::uint8_t, kLiteralSymbols + 2> all_lengths{};
  std::copy_n(literal_lengths.begin(), literal_used, all_lengths.begin());
  const std::size_t length_count = literal_used + 2;
  all_lengths[literal_used] = all_lengths[literal_used + 1] = 1;
  struct LengthToken {
    std::uint8_t symbol, extra_bits, extra;
  };
  std::array<LengthToken, kLiteralSymbols + 2> length_tokens;
  std::size_t length_token_count = 0;
  std::array<std::uint32_t, kLengthSymbols> length_counts{};
  for (std::size_t at = 0; at < length_count;) {
    const std::uint8_t length = all_lengths[at];
    std::size_t same = 1;
    while (at + same < length_count && all_lengths[at + same] == length) ++same;
    LengthToken token{length, 0, 0};
    if (length == 0 && same >= 11) {
      same = std::min<std::size_t>(same, 138);
      token = {18, 7, static_cast<std::uint8_t>(same - 11)};
    } else if (length == 0 && same >= 3) {
      token = {17, 3, static_cast<std::uint8_t>(same - 3)};
    } else if (length != 0 && at > 0 && all_lengths[at - 1] == length && same >= 3) {
      same = std::min<std::size_t>(same, 6);
      token = {16, 2, static_cast<std::uint8_t>(same - 3)};
    } else {
      same = 1;
    }
    length_tokens[length_token_count++] = token;
    ++length_counts[token.symbol];
    at += same;
  }
  const auto length_lengths = CodeLengths(length_counts, kLongestLengthCode);
  const auto length_codes = CodesOf(length_lengths);
  constexpr std::array<std::uint8_t, kLengthSymbols> kLengthOrder = {
      16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::size_t order_used = kLengthSymbols;
  while (order_used > 4 && length_lengths[kLengthOrder[order_used - 1]] == 0) --order_used;

  // The most bits: the header, every code length in 7 bits and 7 more, each byte in 15 bits.
  constexpr std::size_t kMostBits = 17 + kLengthSymbols * 3 + (kLiteralSymbols + 2) * 14 +
                                    kFilteredLinesBytes * kLongestCode + kLongestCode + 3;
  std::array<std::uint64_t, (kMostBits + 63) / 64> words;
  BitWriter writer(words.data());
  writer.Put(4, 3);  // a block of dynamic codes, not the last
  writer.Put(literal_used - 257, 5);
  writer.Put(1, 5);  // two distance codes
  writer.Put(order_used - 4, 4);
  for (std::size_t at = 0; at < order_used; ++at) writer.Put(length_lengths[kLengthOrder[at]], 3);
  for (std::size_t at = 0; at < length_token_count; ++at) {
    const LengthToken& token = length_tokens[at];
    writer.Put(length_codes[token.symbol]);
    if (token.extra_bits > 0) writer.Put(token.extra, token.extra_bits);
  }
  for (std::size_t at = 0; at < token_count; ++at) {
    const std::uint16_t token = tokens[at];
    if ((token & kRunMark) == 0) {
      writer.Put(literal_codes[token]);
      continue;
    }
    const Run& run = kRuns[token & ~kRunMark];
    writer.Put(literal_codes[run.symbol]);
    if (run.extra > 0) writer.Put(run.offset, run.extra);
    writer.Put(0, 1);  // distance code 0: distance 1
  }
  writer.Put(literal_codes[kEndOfBlock]);
  writer.Put(0, 3);  // a stored block, not the last: up to the next byte, then its empty length
  const std::size_t coded = (writer.Finish() + 7) / 8;
  bytes.resize(coded + 4);
  for (std::size_t at = 0; at < coded; ++at)
    bytes[at] = static_cast<std::uint8_t>(words[at / 8] >> (at % 8 * 8));
  const std::array<std::uint8_t, 4> empty_length = {0x00, 0x00, 0xFF, 0xFF};
  std::copy(empty_length.begin(), empty_length.end(), bytes.begin() + static_cast<long>(coded));
}

}  // namespace

SnapshotEncoder::SnapshotEncoder() = default;
SnapshotEncoder::~SnapshotEncoder() = default;

const SnapshotEncoder::Piece* SnapshotEncoder::Find(std::size_t key_size,
                                                    std::uint64_t hash) const {
  for (std::size_t slot = hash & (kSlots - 1); slots_[slot] != 0;
       slot = (slot + 1) & (kSlots - 1)) {
    const Piece& known = pieces_[slots_[slot] - 1];
    if (known.hash == hash && known.key.size() == key_size &&
        std::memcmp(known.key.data(), key_.data(), key_size) == 0)
      return &known;
  }
  return nullptr;
}

const SnapshotEncoder::Piece& SnapshotEncoder::Add(std::size_t key_size, std::uint64_t hash,
                                                   const std::uint8_t* lines) {
  if (pieces_.size() == kKnownPieces) {
    pieces_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }
  Piece piece;
  piece.hash = hash;
  piece.key.assign(key_.begin(), key_.begin() + static_cast<long>(key_size));
  CodeLines(key_.data(), lines, piece.bytes, piece.adler);
  std::copy_n(lines + kLinesBytes - kRowBytes, kRowBytes, piece.last_line.begin());
  piece.last_line_hash = HashOf(piece.last_line.data(), kRowBytes);
  piece.crc = Crc32(0, piece.bytes.data(), piece.bytes.size());
  piece.crc_shift = CrcMultiplier(CrcShift(piece.bytes.size()));
  pieces_.push_back(std::move(piece));  // into room reserved: nothing fails from here on
  std::size_t slot = hash & (kSlots - 1);
  while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
  slots_[slot] = static_cast<std::uint32_t>(pieces_.size());
  return pieces_.back();
}

void SnapshotEncoder::Append(const Piece& piece) {
  file_.insert(file_.end(), piece.bytes.begin(), piece.bytes.end());
  std::copy(piece.last_line.begin(), piece.last_line.end(), key_.begin());
  above_hash_ = piece.last_line_hash;
  crc_ = piece.crc_shift(crc_) ^ piece.crc;
  adler_ = Adler32Joined(adler_, piece.adler, kFilteredLinesBytes);
}

std::uint64_t SnapshotEncoder::KeyHash(std::size_t key_size) const {
  return HashOf(key_.data() + kKindAt, key_size - kKindAt) ^ std::rotl(above_hash_, 1);
}

void SnapshotEncoder::AppendByPixels() {
  key_[kKindAt] = kByPixels;
  const std::size_t key_size = kKeyBodyAt + kLinesBytes;
  const std::uint64_t hash = KeyHash(key_size);
  const Piece* piece = Find(key_size, hash);
  Append(piece != nullptr ? *piece : Add(key_size, hash, key_.data() + kKeyBodyAt));
}

void SnapshotEncoder::Begin(const std::array<Rgb, 16>& colours) {
  if (slots_.empty()) {
    // All or nothing: a failure here (no memory) leaves the encoder as it was.
    std::vector<std::uint32_t> slots(kSlots);
    std::vector<Piece> pieces;
    pieces.reserve(kKnownPieces);
    std::vector<std::uint8_t> key(kLongestKey);
    auto unpacked = std::make_unique<Page>();
    std::vector<std::uint8_t> file;
    file.reserve(kImageDataAt + 2 * kChunkFrame + kImageDataBytes);
    slots_ = std::move(slots);
    pieces_ = std::move(pieces);
    key_ = std::move(key);
    unpacked_ = std::move(unpacked);
    file_ = std::move(file);
  }
  std::array<std::uint8_t, kPaletteSize> palette;
  for (std::size_t entry = 0; entry < 16; ++entry) {
    palette[3 * entry] = colours[entry].r;
    palette[3 * entry + 1] = colours[entry].g;
    palette[3 * entry + 2] = colours[entry].b;
  }
  // The image data: its length once known, then the zlib header (deflate, 32K window, fastest).
  constexpr std::array<std::uint8_t, 6> kDataStart = {'I', 'D', 'A', 'T', 0x78, 0x01};
  file_.resize(kImageDataAt + 4 + kDataStart.size());
  std::uint8_t* out = std::copy(kSignature.begin(), kSignature.end(), file_.data());
  out = PutChunk(out, "IHDR", kHeader.data(), kHeader.size());
  out = PutChunk(out, "PLTE", palette.data(), palette.size());
  std::copy(kDataStart.begin(), kDataStart.end(), out + 4);
  crc_ = Crc32(0, kDataStart.data(), kDataStart.size());
  adler_ = 1;  // the sum of no bytes
  std::fill_n(key_.begin(), kRowBytes, 0);
  above_hash_ = HashOf(key_.data(), kRowBytes);
}

const std::vector<std::uint8_t>& SnapshotEncoder::Finish() {
  // The last block, of fixed codes and empty; the sum of the image data; the chunk's CRC; the end.
  std::array<std::uint8_t, 6> last = {0x03, 0x00};
  PutBigEndian(last.data() + 2, adler_);
  crc_ = Crc32(crc_, last.data(), last.size());
  const std::size_t data_end = file_.size() + last.size();
  file_.resize(data_end + 4 + kChunkFrame);
  std::copy(last.begin(), last.end(), file_.data() + data_end - last.size());
  PutBigEndian(file_.data() + kImageDataAt,
               static_cast<std::uint32_t>(data_end - kImageDataAt - 8));
  PutChunk(PutBigEndian(file_.data() + data_end, crc_), "IEND", nullptr, 0);
  return file_;
}

const std::vector<std::uint8_t>& SnapshotEncoder::Encode(const Page& picture,
                                                         const std::array<Rgb, 16>& colours) {
  Begin(colours);
  for (int row = 0; row < kRows; ++row) {
    PackLines(picture.data() + static_cast<std::size_t>(row) * kCellHeight * kScreenWidth,
              key_.data() + kKeyBodyAt);
    AppendByPixels();
  }
  return Finish();
}

const std::vector<std::uint8_t>& SnapshotEncoder::Encode(const FrameView& frame,
                                                         const std::array<Rgb, 16>& colours) {
  Begin(colours);
  constexpr std::array<CellWritten, kColumns> kBlankRow{};
  for (int row = 1; row <= kRows; ++row) {
    const std::uint8_t* pixels =
        unpacked_->data() + static_cast<std::size_t>(row - 1) * kCellHeight * kScreenWidth;
    const DrawnSteps* drawn = frame.graphics() ? &frame.Drawn(row) : nullptr;
    if (drawn != nullptr && drawn->unknown) {
      frame.Unpack(row, row, *unpacked_);
      PackLines(pixels, key_.data() + kKeyBodyAt);
      AppendByPixels();
      continue;
    }
    const std::size_t steps = drawn != nullptr ? drawn->count : 0;
    key_[kKindAt] = kBySteps;
    key_[kKeyBodyAt] = static_cast<std::uint8_t>(steps > 0 ? row : 0);
    key_[kKeyBodyAt + 1] = static_cast<std::uint8_t>(steps);
    std::memcpy(key_.data() + kKeyBodyAt + 2,
                drawn != nullptr ? frame.WrittenRow(row) : kBlankRow.data(),
                kColumns * sizeof(CellWritten));
    if (steps > 0)
      std::memcpy(key_.data() + kStepsAt, drawn->steps.data(), steps * sizeof(DrawnStep));
    const std::size_t key_size = kStepsAt + steps * sizeof(DrawnStep);
    const std::uint64_t hash = KeyHash(key_size);
    const Piece* piece = Find(key_size, hash);
    if (piece == nullptr) {
      std::array<std::uint8_t, kLinesBytes> lines{};
      if (drawn != nullptr) {
        frame.Unpack(row, row, *unpacked_);
        PackLines(pixels, lines.data());
      }
      piece = &Add(key_size, hash, lines.data());
    }
    Append(*piece);
  }
  return Finish();
}

bool SnapshotWriter::Write(const FrameView& frame, const char* name) {
  std::array<Rgb, 16> colours{};
  if (frame.graphics()) {
    for (std::size_t attribute = 0; attribute < 16; ++attribute)
      colours[attribute] = EgaColour(frame.palette()[attribute]);
  }
  // Made before the file: running out of memory here leaves nothing behind.
  const std::vector<std::uint8_t>& png = encoder_.Encode(frame, colours);

  std::FILE* file = files_.CreateTemporary(name);
  if (file == nullptr) return false;
  // Unbuffered: the file goes out in one write.
  const bool written = std::setvbuf(file, nullptr, _IONBF, 0) == 0 &&
                       std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return files_.Finish(file, written, name);
}

}  // namespace kryvon
