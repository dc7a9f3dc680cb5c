// SPDX-License-Identifier: MIT
#include "console/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kryvon {
namespace {

using Status = NumberParseStatus;

// Statuses are compared as words so that a failure shows which outcome came instead of a number.
// The last return serves a status outside the enumerators.
const char* Name(Status status) {
  switch (status) {
    case Status::Value:
      return "value";
    case Status::Overflow:
      return "Overflow";
    case Status::TypeMismatch:
      return "Type mismatch";
    case Status::Redo:
      return "Redo from start";
  }
  return "?";
}

struct LineCase {
  std::string line;
  Status status;
  Single value = 0;  // for Status::Value
};

// The value a decimal number gets: nearest double, then nearest Single.
Single ViaDouble(double d) {
  // The two roundings are deliberate: a literal with an f suffix may be rounded once, which near a
  // halfway point can give the neighbouring Single.
  return static_cast<Single>(d);
}

void ExpectParses(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    const NumberParse parse = ParseNumber(c.line);
    EXPECT_STREQ(Name(parse.status), Name(c.status)) << "line \"" << c.line << "\"";
    // A wrong status has already been reported, so the value is compared when both sides have one.
    // The comparison is numeric, with 0 and -0 equal.
    if (c.status == Status::Value && parse.status == Status::Value) {
      EXPECT_EQ(parse.value, c.value) << "line \"" << c.line << "\"";
    }
  }
}

// Blanks inside a decimal number are skipped, and a sign after digits starts an exponent without a
// letter: 1+2 is 1E+2, so 100, and 1-2 is .01. A line without digits is 0, but a character that
// fits nowhere gives Redo.
TEST(ParseNumberTest, TypedLines) {
  ExpectParses({
      {"1000", Status::Value, 1000},
      {"1,000", Status::Redo},
      {"1 000", Status::Value, 1000},
      {"- 5", Status::Value, -5},
      {"1E3", Status::Value, 1000},
      {"1e3", Status::Value, 1000},
      {"1D3", Status::Value, 1000},
      {"1 E 3", Status::Value, 1000},
      {"1+2", Status::Value, 100},
      {"1-2", Status::Value, ViaDouble(0.01)},
      {"12E", Status::Value, 12},
      {".5", Status::Value, 0.5f},
      {"", Status::Value, 0},
      {"    ", Status::Value, 0},
      {"-", Status::Value, 0},
      {".", Status::Value, 0},
      {"E5", Status::Value, 0},
      {"5%", Status::Value, 5},
      {"5!", Status::Value, 5},
      {"5#", Status::Value, 5},
      {"5 %", Status::Value, 5},
      {"5.5%", Status::TypeMismatch},
      {"40000%", Status::TypeMismatch},
      {"1E39", Status::Overflow},
      {"1E400", Status::Overflow},
      {"1E-50", Status::Value, 0},
      {"abc", Status::Redo},
      {"$5", Status::Redo},
      {"12abc", Status::Redo},
      {"&H1F", Status::Value, 31},
      {"&h1f", Status::Value, 31},
      {"&17", Status::Value, 15},
      {"&O17", Status::Value, 15},
      {"&HFFFF", Status::Value, -1},
      {"&H10000", Status::Value, 65536},
  });
}

// The overflow threshold lies half a unit above the largest Single, and a double exactly on it
// already overflows. Digits past the eighteenth are dropped but still count as places:
// 100000000000000000009E-3 keeps 18 digits, is read as 1E20 and ends as 1E17. Results too small
// for a Single become 0 without an error.
TEST(ParseNumberTest, DecimalNumbers) {
  ExpectParses({
      {"3E38", Status::Value, ViaDouble(3E38)},
      {"-3E38", Status::Value, ViaDouble(-3E38)},
      // Between the largest Single and the overflow threshold: rounds down to the largest.
      {"3.40282356779733642E38", Status::Value, std::numeric_limits<Single>::max()},
      {"3.40282356779733643E38", Status::Overflow},  // nearest double is the threshold itself
      // The nineteenth digit would make it round up to the threshold; it carries no value.
      {"3.402823567797336429E38", Status::Value, std::numeric_limits<Single>::max()},
      {"-1E39", Status::Overflow},
      {"1.5E-45", Status::Value, std::numeric_limits<Single>::denorm_min()},
      {"1E-46", Status::Value, 0},
      {"  +12.5  ", Status::Value, 12.5f},
      {"1 2 . 5 e - 1", Status::Value, 1.25f},
      {"1.5D+2", Status::Value, 150},
      {"1e+", Status::Value, 1},
      {"2-", Status::Value, 2},
      {"007", Status::Value, 7},
      {".000123", Status::Value, ViaDouble(0.000123)},
      {"1.2.3", Status::Redo},
      {"1E2E3", Status::Redo},
      {"1E+-2", Status::Redo},
      {"--5", Status::Value, -0.0f},  // the second sign starts an exponent after no digits
      {"5 5!", Status::Value, 55},
      {"5!!", Status::Redo},
      {"5! 5", Status::Redo},
      {"5,", Status::Redo},
      {"\"5\"", Status::Redo},
      {std::string("5\0", 2), Status::Redo},
      // Digits past the eighteenth count only for the position of the point.
      {"1234567890123456789", Status::Value, ViaDouble(1234567890123456780.0)},
      {"0.0000123456789012345678999", Status::Value, ViaDouble(0.0000123456789012345678)},
      {"100000000000000000009E-3", Status::Value, ViaDouble(1E17)},
  });
}

// The suffix % takes whole numbers in the 16-bit range and & those in the 32-bit range. A point,
// an exponent or a lack of digits is a mismatch even where the value would fit, as in 1E2%. The
// order of outcomes matters: the mismatch comes before Overflow for 1E39%, and bad syntax after
// the suffix comes before both.
TEST(ParseNumberTest, TypeSuffixes) {
  ExpectParses({
      {"32767%", Status::Value, 32767},
      {"-32768%", Status::Value, -32768},
      {"32768%", Status::TypeMismatch},
      {"-32769%", Status::TypeMismatch},
      {"2147483647&", Status::Value, ViaDouble(2147483647.0)},
      {"-2147483648&", Status::Value, ViaDouble(-2147483648.0)},
      {"2147483648&", Status::TypeMismatch},
      {"1E2%", Status::TypeMismatch},
      {"12E%", Status::TypeMismatch},
      {"5.%", Status::TypeMismatch},
      {"%", Status::TypeMismatch},
      {"-&", Status::TypeMismatch},
      {"!", Status::Value, 0},
      {"1E39!", Status::Overflow},
      {"1E39%", Status::TypeMismatch},
      {"1E39%x", Status::Redo},
  });
}

// Up to 16 bits the digits are read as a signed 16-bit number, above that as a signed 32-bit one:
// &HFFFF is -1, &H10000 is 65536. A typed minus is applied afterwards, so &H-FFFF is 1 and
// &H-80000000& is 2147483648, too large for its suffix. Leading zeros do not count towards the 32
// bits, and blanks are accepted around the number but not inside it.
TEST(ParseNumberTest, BasedNumbers) {
  ExpectParses({
      {"&H7FFF", Status::Value, 32767},
      {"&H8000", Status::Value, -32768},
      {"&HFFFFFFFF", Status::Value, -1},
      {"&H7FFFFFFF", Status::Value, ViaDouble(2147483647.0)},
      {"&H80000000", Status::Value, ViaDouble(-2147483648.0)},
      {"&H00000000000000001", Status::Value, 1},
      {"&H100000000", Status::Overflow},  // more than 32 bits of digits
      {"&O37777777777", Status::Value, -1},
      {"&O40000000000", Status::Overflow},
      {"&H-1F", Status::Value, -31},
      {"&H-FFFF", Status::Value, 1},
      {"&H+10", Status::Value, 16},
      {"  &H1F  ", Status::Value, 31},
      {"&", Status::Value, 0},  // a prefix without digits
      {"&H", Status::Value, 0},
      {"&O-", Status::Value, 0},
      {"&H1F%", Status::Value, 31},
      {"&HFFFF%", Status::Value, -1},
      {"&H10000%", Status::TypeMismatch},
      {"&H10000&", Status::Value, 65536},
      {"&H-80000000&", Status::TypeMismatch},
      {"&%", Status::TypeMismatch},
      {"&H1 F", Status::Redo},  // no blanks inside
      {"&H1F %", Status::Redo},
      {"&18", Status::Redo},
      {"&H1G", Status::Redo},
      {"&H1F.5", Status::Redo},
  });
}

// prefix, then `count` times `fill`, then suffix.
std::string Line(std::string prefix, std::size_t count, char fill, std::string_view suffix = "") {
  prefix.append(count, fill);
  // `suffix` is a view and is copied here, so a caller may pass a temporary string, as the case
  // with thirty nines does.
  prefix.append(suffix);
  return prefix;
}

// Neither the exponent nor the point's shift may be cut off before they are added. After two
// million zeros, 25 ends at place 2000002, so E2000000 leaves 25 * 10^-2 = .25, and one less in
// the exponent gives .025. Zeros ahead of an exponent's digits must not count as size: a million
// of them before the 3 still give 1000.
TEST(ParseNumberTest, LongLines) {
  ExpectParses({
      {Line("1E", 1'000'000, '9'), Status::Overflow},
      {Line("1E-", 1'000'000, '9'), Status::Value, 0},
      {Line("1E", 1'000'000, '0', "3"), Status::Value, 1000},
      // Long runs of digits move the point far; the exponent is weighed against them exactly.
      {Line(".", 2'000'000, '0', "25E2000000"), Status::Value, 0.25f},
      {Line(".", 2'000'000, '0', "25E9999999"), Status::Overflow},
      {Line(".", 2'000'000, '0', "25E1999999"), Status::Value, ViaDouble(0.025)},
      {Line("1", 2'000'000, '0', "E-2000000"), Status::Value, 1},
      {Line("1", 2'000'000, '0', "E-1999990"), Status::Value, 1E10f},
      {Line("1", 2'000'000, '0', "E-" + std::string(30, '9')), Status::Value, 0},
      {Line("", 300, '7'), Status::Overflow},
      {Line(".", 300, '0', "1"), Status::Value, 0},
      {Line("", 255, '0'), Status::Value, 0},
      {Line("1.", 254, '5'), Status::Value, ViaDouble(1.55555555555555555)},
      {Line("", 255, ' ', "7"), Status::Value, 7},
      {Line("&H", 1'000'000, 'F'), Status::Overflow},
      {Line("&H", 1'000'000, '0', "1F"), Status::Value, 31},
  });
}

// Decimal numbers of up to 18 digits against the C library's correctly rounded conversion to
// double, then to Single: random ones over the whole range, and the hard ones, next to a halfway
// point between two Singles, where the nearest double may be the halfway point itself.
TEST(ParseNumberTest, NearestSingleOfNearestDouble) {
  std::mt19937_64 random(17);
  // The outcome the line should get, and whether it did.
  auto same = [](const std::string& line) {
    // The reference takes the same two steps as ViaDouble. An infinite result stands for a number
    // beyond the overflow threshold, for which the parser must report Overflow.
    const auto expected = static_cast<Single>(std::strtod(line.c_str(), nullptr));
    const NumberParse parse = ParseNumber(line);
    if (std::isinf(expected)) return parse.status == Status::Overflow;
    // Comparing bits also tells -0 from 0, so a negative number that shrinks to zero must keep its
    // sign.
    return parse.status == Status::Value &&
           std::bit_cast<std::uint32_t>(parse.value) == std::bit_cast<std::uint32_t>(expected);
  };
  int differences = 0;
  auto check = [&](const std::string& line) {
    // The line is parsed again below just to word the message. Both loops stop at twenty
    // differences.
    if (same(line)) return;
    const NumberParse parse = ParseNumber(line);
    ADD_FAILURE() << "line \"" << line << "\": " << Name(parse.status) << " " << parse.value
                  << ", want " << static_cast<Single>(std::strtod(line.c_str(), nullptr));
    ++differences;
  };
  char text[64];
  for (int i = 0; i < 300'000 && differences < 20; ++i) {
    const auto digits = random() % 1'000'000'000'000'000'000u;
    const int width = static_cast<int>(random() % 18) + 1;
    // Exponents run from -65 to 34. With up to 18 digits in front, the values reach from below the
    // smallest subnormal to far above the largest Single, so underflow and overflow both occur.
    const int exponent = static_cast<int>(random() % 100) - 65;
    std::snprintf(text, sizeof text, "%s%.*llu%c%d", random() % 2 ? "-" : "", width,
                  static_cast<unsigned long long>(digits % 1'000'000'000'000'000'000u), 'E',
                  exponent);
    check(text);
  }
  for (int i = 0; i < 300'000 && differences < 20; ++i) {
    // A halfway point between two finite Singles is exact as a double; written with 18 digits,
    // then moved by a few units of its last digit.
    auto bits = static_cast<std::uint32_t>(random()) & 0x7FFF'FFFF;
    // The next bit pattern must still be finite. This limit makes the largest Single the highest
    // possible `high`, and also replaces the patterns of infinity and NaN.
    if (bits >= 0x7F7F'FFFF) bits = 0x7F7F'FFFE;
    // For non-negative Singles, adding 1 to the bits gives the next larger one, across exponent
    // boundaries too.
    const double low = std::bit_cast<Single>(bits);
    const double high = std::bit_cast<Single>(bits + 1);
    std::snprintf(text, sizeof text, "%.17e", low + (high - low) / 2);
    std::string line = text;
    const std::size_t e = line.find('e');
    std::string mantissa = line.substr(0, e);
    // The step runs from -20 to 20, so the lines fall on both sides of the halfway point and
    // sometimes exactly on it.
    const int step = static_cast<int>(random() % 41) - 20;
    // Leaving out the point at index 1 turns the mantissa into an 18-digit integer, which fits 64
    // bits and stays positive after the step.
    std::uint64_t value = std::stoull(mantissa.substr(0, 1) + mantissa.substr(2));
    value = static_cast<std::uint64_t>(static_cast<std::int64_t>(value) + step);
    // The integer is the mantissa times 10^17, so the exponent drops by 17:
    // 1.50000000000000000e+00 with step 0 becomes 150000000000000000E-17.
    check(std::to_string(value) + "E" + std::to_string(std::stoi(line.substr(e + 1)) - 17));
  }
}

TEST(ParseNumberTest, AnyBytesGiveAnOutcome) {
  std::mt19937 random(4);
  // These are characters the parser gives a meaning to, plus a few it rejects, so that random
  // lines get past the first character often enough to reach the later stages.
  const std::string alphabet = "0123456789.+-eEdD &HhOo%!#,$ ";
  for (int i = 0; i < 100'000; ++i) {
    std::string line(random() % 40, ' ');
    for (char& c : line) {
      const auto pick = random();
      // One pick in four is an arbitrary byte, including NUL and bytes above 127. The low bits
      // make that choice, so the character comes from the bits above them.
      c = pick % 4 == 0 ? static_cast<char>(pick >> 8) : alphabet[(pick >> 8) % alphabet.size()];
    }
    // One line in a hundred gets a tail of up to 99,999 nines, which may extend the digits, the
    // exponent or an already invalid line.
    if (i % 100 == 0) line += std::string(random() % 100'000, '9');
    const NumberParse parse = ParseNumber(line);
    if (parse.status == Status::Value) {
      ASSERT_TRUE(std::isfinite(parse.value)) << line;
    } else {
      // An outcome without a number must leave the value at 0, so a caller that looks at it finds
      // no partial result.
      ASSERT_EQ(parse.value, 0) << line;
    }
  }
}

}  // namespace
}  // namespace kryvon
