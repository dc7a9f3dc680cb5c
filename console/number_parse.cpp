// SPDX-License-Identifier: MIT
#include "console/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kryvon {

namespace {

constexpr int kEnd = -1;
// Significant digits beyond these carry no value, only the position of the point.
constexpr int kValueDigits = 18;
// Counts of powers of ten saturate here. The point position moves by at most one per character,
// so it reaches this only for a line longer than any memory holds; an exponent this large is
// beyond any point position, and the outcome (zero or overflow) is the same as for the true one.
constexpr std::int64_t kPowerLimit = std::int64_t{1} << 60;
// With at most 18 digits, every power of ten beyond this gives zero or an overflow as well.
constexpr std::int64_t kPowerCut = 100'000;
// Beyond the largest finite Single plus half a unit in its last place, rounding gives infinity.
constexpr double kSingleOverflow = 0x1p128 - 0x1p103;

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

// An integer suffix needs an integer written without point or exponent, within its range.
bool SuffixFits(int suffix, bool integer, double value) {
  if (suffix == '%') return integer && value >= -32768.0 && value <= 32767.0;
  if (suffix == '&') return integer && value >= -2147483648.0 && value <= 2147483647.0;
  return true;
}

NumberParse Accept(double value) {
  return {NumberParseStatus::Value, static_cast<Single>(value)};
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
  const auto value = static_cast<double>(reading);
  if (!SuffixFits(tail.suffix, any_digit, value)) return Reject(NumberParseStatus::TypeMismatch);
  return Accept(value);
}

// Blanks anywhere inside are ignored. After the optional leading sign, a letter E or D, or a
// further sign, starts the exponent; an exponent without digits is 0.
NumberParse ParseDecimal(Reader& reader) {
  bool negative = false;
  if (IsSign(reader.Peek())) {
    negative = reader.Peek() == '-';
    reader.Next();
  }

  char buffer[kValueDigits + 16];
  int count = 0;           // significant digits kept in `buffer`
  std::int64_t power = 0;  // the value is buffer * 10^power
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
        buffer[count++] = static_cast<char>(c);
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

  double value = 0;
  if (count > 0) {
    power = Clamp(power + (exponent_negative ? -exponent_value : exponent_value), kPowerCut);
    char* end = buffer + count;
    *end++ = 'e';
    end = std::to_chars(end, buffer + sizeof buffer - 1, power).ptr;
    *end = '\0';
    // Correctly rounded: nearest double, ties to even.
    value = std::strtod(buffer, nullptr);
  }
  if (negative) value = -value;

  if (!SuffixFits(tail.suffix, any_digit && !point && !exponent, value)) {
    return Reject(NumberParseStatus::TypeMismatch);
  }
  // Then nearest Single, ties to even; tiny values become subnormal or zero without a message.
  if (!(std::fabs(value) < kSingleOverflow)) return Reject(NumberParseStatus::Overflow);
  return Accept(value);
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
