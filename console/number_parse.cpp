// SPDX-License-Identifier: MIT
#include "console/number_parse.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "console/arithmetic.h"

namespace kryvon {

namespace {

constexpr int kEnd = -1;
// Significant digits beyond these carry no value, only the position of the point.
constexpr int kValueDigits = 18;
// Counts of powers of ten saturate here. The point position moves by at most one per character,
// so it reaches this only for a line longer than any memory holds; an exponent this large is
// beyond any point position, and the outcome (zero or overflow) is the same as for the true one.
constexpr std::int64_t kPowerLimit = std::int64_t{1} << 60;
// With 1 to 18 digits, 10^39 or more exceeds every finite Single, and below 10^-63 the value is
// less than 10^-45, under half the smallest subnormal Single: it becomes zero.
constexpr std::int64_t kLargestPower = 38;
constexpr std::int64_t kSmallestPower = -63;
// The binary digits of a double's significand.
constexpr int kDoubleBits = 53;

// A non-negative integer wide enough for digits * 10^38, or for 10^63 shifted by 67 bits.
class WideInteger {
 public:
  explicit WideInteger(std::uint64_t value)
      : words_{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)} {}

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& word : words_) {
      carry += std::uint64_t{word} * factor;
      word = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
  }
  void ShiftLeft(int bits) {
    const int words = bits / 32;
    const int rest = bits % 32;
    for (int i = kWords - 1; i >= 0; --i) {
      const int from = i - words;
      const std::uint64_t high = from >= 0 ? words_[Index(from)] : 0;
      const std::uint64_t low = from >= 1 ? words_[Index(from - 1)] : 0;
      words_[Index(i)] = static_cast<std::uint32_t>(((high << 32 | low) << rest) >> 32);
    }
  }
  void ShiftRightOne() {
    for (int i = 0; i < kWords; ++i) {
      const std::uint32_t next = i + 1 < kWords ? words_[Index(i + 1)] : 0;
      words_[Index(i)] = words_[Index(i)] >> 1 | next << 31;
    }
  }
  int BitWidth() const {
    for (int i = kWords - 1; i >= 0; --i) {
      if (words_[Index(i)] != 0) return 32 * i + std::bit_width(words_[Index(i)]);
    }
    return 0;
  }
  bool IsZero() const { return BitWidth() == 0; }
  // Subtracts `other` when it is not larger; tells whether it did.
  bool SubtractIfNotLess(const WideInteger& other) {
    for (int i = kWords - 1; i >= 0; --i) {
      if (words_[Index(i)] != other.words_[Index(i)]) {
        if (words_[Index(i)] < other.words_[Index(i)]) return false;
        break;
      }
    }
    std::uint64_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
      const std::uint64_t difference =
          std::uint64_t{words_[Index(i)]} - other.words_[Index(i)] - borrow;
      words_[Index(i)] = static_cast<std::uint32_t>(difference);
      borrow = difference >> 63;
    }
    return true;
  }

 private:
  static constexpr int kWords = 10;
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
  std::array<std::uint32_t, kWords> words_{};
};

// The quotient below with 128-bit integers, where they hold it: the numbers people type, with a
// few digits after the point. Nothing where they do not.
std::optional<Single> NearestSingleNarrow(bool negative, std::uint64_t digits, std::int64_t power) {
  constexpr std::int64_t kNarrowPower = 19;  // 10^19 < 2^64, and digits * 10^19 < 2^124
  if (power > kNarrowPower || power < -kNarrowPower) return std::nullopt;
  Uint128 numerator = digits;
  std::uint64_t denominator = 1;
  for (std::int64_t i = 0; i < power; ++i) numerator *= 10;
  for (std::int64_t i = 0; i > power; --i) denominator *= 10;
  const auto bits = [](std::uint64_t value) { return static_cast<int>(std::bit_width(value)); };
  const auto high = static_cast<std::uint64_t>(numerator >> 64);
  const int numerator_bits =
      high != 0 ? 64 + bits(high) : bits(static_cast<std::uint64_t>(numerator));
  const int scale = 66 - (numerator_bits - bits(denominator));
  Uint128 quotient = 0;
  bool rest = false;
  if (scale <= 0) {  // a whole number: the denominator is 1
    quotient = numerator >> -scale;
    rest = (numerator & ((Uint128{1} << -scale) - 1)) != 0;
  } else {
    if (numerator_bits + scale > 127) return std::nullopt;
    numerator <<= scale;
    quotient = numerator / denominator;
    rest = numerator % denominator != 0;
  }
  const Extended nearest_double =
      Extended::Rounded(negative, quotient | (rest ? 1 : 0), -scale, kDoubleBits);
  return RoundToSingle(nearest_double);
}

// The nearest Single of the nearest double of digits * 10^power (digits below 10^18), both
// rounded to nearest with ties to even; nothing when that is beyond the Single range. The
// quotient of two exact integers is found bit by bit, with a sticky bit for its rest, so both
// roundings see the exact value.
std::optional<Single> NearestSingle(bool negative, std::uint64_t digits, std::int64_t power) {
  if (digits == 0 || power < kSmallestPower) return negative ? -0.0f : 0.0f;
  if (power > kLargestPower) return std::nullopt;
  if (const std::optional<Single> typed = NearestSingleNarrow(negative, digits, power)) {
    return typed;
  }
  WideInteger numerator(digits);
  WideInteger denominator(1);
  for (std::int64_t i = 0; i < power; ++i) numerator.MultiplyBy(10);
  for (std::int64_t i = 0; i > power; --i) denominator.MultiplyBy(10);
  // Scaled by 2^scale so that the quotient has 66 or 67 bits.
  const int scale = 66 - (numerator.BitWidth() - denominator.BitWidth());
  if (scale > 0) {
    numerator.ShiftLeft(scale);
  } else {
    denominator.ShiftLeft(-scale);
  }
  denominator.ShiftLeft(66);
  Uint128 quotient = 0;
  for (int bit = 66; bit >= 0; --bit) {
    if (numerator.SubtractIfNotLess(denominator)) quotient |= Uint128{1} << bit;
    denominator.ShiftRightOne();
  }
  const Uint128 sticky = numerator.IsZero() ? 0 : 1;
  const Extended nearest_double =
      Extended::Rounded(negative, quotient | sticky, -scale, kDoubleBits);
  return RoundToSingle(nearest_double);
}

// The line as unsigned bytes, with kEnd past its end; every byte 0 to 255 is an ordinary character.
class Reader {
 public:
  explicit Reader(std::string_view line) : line_(line) {}
  int Peek() const { return pos_ < line_.size() ? static_cast<unsigned char>(line_[pos_]) : kEnd; }
  void Next() { ++pos_; }
  void SkipBlanks() {
    while (Peek() == ' ') Next();
  }
  bool AtEnd() const { return pos_ >= line_.size(); }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsSign(int c) {
  return c == '+' || c == '-';
}
bool IsSuffix(int c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

int DigitValue(int c, int base) {
  if (IsDigit(c)) return c - '0' < base ? c - '0' : -1;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::int64_t Clamp(std::int64_t power, std::int64_t limit) {
  return power > limit ? limit : power < -limit ? -limit : power;
}

// The suffix, if any, and what is left: only blanks may follow the number.
struct Tail {
  int suffix = 0;
  bool clean = false;
};

Tail ReadTail(Reader& reader) {
  Tail tail;
  if (IsSuffix(reader.Peek())) {
    tail.suffix = reader.Peek();
    reader.Next();
  }
  reader.SkipBlanks();
  tail.clean = reader.AtEnd();
  return tail;
}

// An integer suffix needs an integer written without point or exponent, within its range:
// `integer` holds the value of such a number, when it is one and below 10^18 in magnitude.
bool SuffixFits(int suffix, std::optional<std::int64_t> integer) {
  if (suffix == '%') return integer && *integer >= -32768 && *integer <= 32767;
  if (suffix == '&') return integer && *integer >= -2147483648 && *integer <= 2147483647;
  return true;
}

NumberParse Accept(Single value) {
  return {NumberParseStatus::Value, value};
}
NumberParse Reject(NumberParseStatus status) {
  return {status, 0};
}

// "&H" hexadecimal, "&O" or "&" octal; the reader stands after the "&". No blanks inside.
// More than 32 bits of digits give "Overflow"; a prefix without digits gives 0.
NumberParse ParseBased(Reader& reader) {
  int base = 8;
  if (reader.Peek() == 'H' || reader.Peek() == 'h') {
    base = 16;
    reader.Next();
  } else if (reader.Peek() == 'O' || reader.Peek() == 'o') {
    reader.Next();
  }
  bool negative = false;
  if (IsSign(reader.Peek())) {
    negative = reader.Peek() == '-';
    reader.Next();
  }
  std::uint64_t digits = 0;
  bool any_digit = false;
  bool too_wide = false;
  for (int d = DigitValue(reader.Peek(), base); d >= 0; d = DigitValue(reader.Peek(), base)) {
    any_digit = true;
    if (!too_wide) {
      digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      too_wide = digits > 0xFFFF'FFFFu;
    }
    reader.Next();
  }
  const Tail tail = ReadTail(reader);
  if (!tail.clean) return Reject(NumberParseStatus::Redo);
  if (too_wide) return Reject(NumberParseStatus::Overflow);

  // Up to 16 bits the digits are a signed 16-bit number, beyond that a signed 32-bit one.
  auto reading = static_cast<std::int64_t>(digits);
  if (digits < 0x1'0000u) {
    if (reading >= 0x8000) reading -= 0x1'0000;
  } else if (reading >= 0x8000'0000) {
    reading -= 0x1'0000'0000;
  }
  if (negative) reading = -reading;
  if (!SuffixFits(tail.suffix, any_digit ? std::optional(reading) : std::nullopt)) {
    return Reject(NumberParseStatus::TypeMismatch);
  }
  const auto magnitude = static_cast<std::uint64_t>(reading < 0 ? -reading : reading);
  return Accept(*NearestSingle(reading < 0, magnitude, 0));  // at most 32 bits: always finite
}

// Blanks anywhere inside are ignored. After the optional leading sign, a letter E or D, or a
// further sign, starts the exponent; an exponent without digits is 0.
NumberParse ParseDecimal(Reader& reader) {
  bool negative = false;
  if (IsSign(reader.Peek())) {
    negative = reader.Peek() == '-';
    reader.Next();
  }

  std::uint64_t digits = 0;  // the significant digits that carry value
  int count = 0;             // how many
  std::int64_t power = 0;    // the value is digits * 10^power
  bool any_digit = false;
  bool point = false;
  for (;;) {
    reader.SkipBlanks();
    const int c = reader.Peek();
    if (IsDigit(c)) {
      any_digit = true;
      if (count == 0 && c == '0') {
        if (point) power = Clamp(power - 1, kPowerLimit);
      } else if (count < kValueDigits) {
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++count;
        if (point) power = Clamp(power - 1, kPowerLimit);
      } else if (!point) {
        power = Clamp(power + 1, kPowerLimit);
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    reader.Next();
  }

  bool exponent = false;
  bool exponent_negative = false;
  std::int64_t exponent_value = 0;
  const int c = reader.Peek();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    exponent = true;
    reader.Next();
    reader.SkipBlanks();
    if (IsSign(reader.Peek())) {
      exponent_negative = reader.Peek() == '-';
      reader.Next();
    }
  } else if (IsSign(c)) {
    exponent = true;
    exponent_negative = c == '-';
    reader.Next();
  }
  if (exponent) {
    for (;;) {
      reader.SkipBlanks();
      if (!IsDigit(reader.Peek())) break;
      const int digit = reader.Peek() - '0';
      exponent_value =
          exponent_value > (kPowerLimit - digit) / 10 ? kPowerLimit : exponent_value * 10 + digit;
      reader.Next();
    }
  }

  reader.SkipBlanks();
  const Tail tail = ReadTail(reader);
  if (!tail.clean) return Reject(NumberParseStatus::Redo);

  const bool integer = any_digit && !point && !exponent;
  // More than 18 digits before the point make power positive: too large for either suffix.
  const auto signed_digits = static_cast<std::int64_t>(digits);
  const std::optional<std::int64_t> integer_value =
      integer && power == 0 ? std::optional(negative ? -signed_digits : signed_digits)
                            : std::nullopt;
  if (!SuffixFits(tail.suffix, integer_value)) return Reject(NumberParseStatus::TypeMismatch);
  // Tiny values become subnormal or zero without a message.
  power += exponent_negative ? -exponent_value : exponent_value;
  const std::optional<Single> value = NearestSingle(negative, digits, power);
  if (!value) return Reject(NumberParseStatus::Overflow);
  return Accept(*value);
}

}  // namespace

NumberParse ParseNumber(std::string_view line) {
  Reader reader(line);
  reader.SkipBlanks();
  if (reader.Peek() == '&') {
    reader.Next();
    return ParseBased(reader);
  }
  return ParseDecimal(reader);
}

}  // namespace kryvon
