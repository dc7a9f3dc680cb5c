// SPDX-License-Identifier: MIT
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/arithmetic.h"

namespace kryvon {
namespace {

// Formulas as the calculator evaluates them: Single operands, Extended steps, one rounding.
Single Product(Single a, Single b) {
  // Multiplying in Extended leaves RoundToSingle as the one rounding step, as in the calculator.
  // Calling value() takes for granted that the result fits a Single, so operands for new cases
  // must keep the product in range.
  return RoundToSingle(Extended(a) * b).value();
}
Single Quotient(Single a, Single b) {
  return RoundToSingle(Extended(a) / b).value();
}
Single Fahrenheit(Single celsius) {
  // The intermediate steps may leave the range of a Single as long as the result does not: for
  // 1.8E+38, times 9 is 1.62E+39, which no Single holds, yet dividing by 5 brings it back to
  // 3.24E+38.
  return RoundToSingle(Extended(celsius) * 9.0f / 5.0f + 32.0f).value();
}

// `text` holds the whole output, including the sign column (a blank or a minus) and the closing
// blank. `name` appears in the failure message.
struct TextCase {
  const char* name;
  Single value;
  const char* text;
};

TEST(FormatNumberTest, NumberTexts) {
  const Single max = std::numeric_limits<Single>::max();
  // The inner quotients are rounded before the outer one uses them, and the expected text depends
  // on it: 165 / 35 directly is 4.7142857, which would print as 4.714286, while this path ends in
  // 4.714285.
  const Single ratio = Quotient(Quotient(35, 35), Quotient(35, 165));
  // The expected texts describe the stored Single, not the literal: 999999.95f is held as
  // 999999.9375 and so prints 999999.9. An exact half goes up in magnitude: 1234567.5 gives
  // 1234568.
  const std::vector<TextCase> cases = {
      {"zero", 0.0f, " 0 "},
      {"negative zero", -0.0f, " 0 "},
      {"one", 1.0f, " 1 "},
      {"-2.5", -2.5f, "-2.5 "},
      {"0.5", 0.5f, " .5 "},
      {"0.1", 0.1f, " .1 "},
      {"0.01", 0.01f, " .01 "},
      {"0.00001", 0.00001f, " .00001 "},
      {"0.0000001", 0.0000001f, " .0000001 "},
      {"0.00000001", 0.00000001f, " 1E-08 "},
      {"0.00000015", 0.00000015f, " 1.5E-07 "},
      {"0.000123", 0.000123f, " .000123 "},
      {"0.00001234", 0.00001234f, " 1.234E-05 "},
      {"-0.0001", -0.0001f, "-.0001 "},
      {"1/3", Quotient(1, 3), " .3333333 "},
      {"2/3", Quotient(2, 3), " .6666667 "},
      {"0.1234567", 0.1234567f, " .1234567 "},
      {"0.01234567", 0.01234567f, " 1.234567E-02 "},
      {"292.87", 292.87f, " 292.87 "},
      {"123.456789", 123.456789f, " 123.4568 "},
      {"999999.95", 999999.95f, " 999999.9 "},
      {"1234567.5 halfway", 1234567.5f, " 1234568 "},
      {"1000000", 1000000.0f, " 1000000 "},
      {"9999999", 9999999.0f, " 9999999 "},
      {"10000000", 10000000.0f, " 1E+07 "},
      {"12345678", 12345678.0f, " 1.234568E+07 "},
      {"12345665 halfway", 12345665.0f, " 1.234567E+07 "},
      {"16777216", 16777216.0f, " 1.677722E+07 "},
      {"3.4E+38", 3.4E+38f, " 3.4E+38 "},
      {"largest", max, " 3.402823E+38 "},
      {"largest negative", -max, "-3.402823E+38 "},
      {"smallest subnormal", std::numeric_limits<Single>::denorm_min(), " 1.401298E-45 "},
      {"1E-38 * 0.01757", Product(1E-38f, 0.01757f), " 1.757004E-40 "},
      // Results of the calculator's own formulas.
      {"1000 * 0.29287", Product(1000, 0.29287f), " 292.87 "},
      {"12000 * 0.29287", Product(12000, 0.29287f), " 3514.44 "},
      {"3 * 4.716", Product(3, 4.716f), " 14.148 "},
      {"37 C", Fahrenheit(37), " 98.6 "},
      {"-40 C", Fahrenheit(-40), "-40 "},
      {"1.8E+38 C", Fahrenheit(1.8E+38f), " 3.24E+38 "},
      {"pumping ratio 35 / 165", ratio, " 4.714285 "},
      {"2E-38 * 0.01757", Product(2E-38f, 0.01757f), " 3.513994E-40 "},
      // A carry out of the seventh digit, and the edges of the fixed form.
      {"carry through six digits", 8999999.5f, " 9000000 "},
      {"carry out of the first digit", std::bit_cast<Single>(0x1C97'1DA0u), " 1E-21 "},
      {"1234567", 1234567.0f, " 1234567 "},
      {"0.00000012345", 0.00000012345f, " 1.2345E-07 "},
      {"1E+38", 1E+38f, " 1E+38 "},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.value), c.text) << c.name;
  }
}

// The exact decimal digits of a finite non-zero |value| and the power of ten of the last one,
// by schoolbook arithmetic on base 10^9 limbs: m * 2^e, or m * 5^-e / 10^-e.
struct Exact {
  std::string digits;
  // The value is `digits` read as an integer, times ten to this power. It is zero or negative.
  int power = 0;
};

Exact ExactDecimal(Single value) {
  // Clearing the top bit drops the sign, which ReferenceText puts back itself.
  const auto bits = std::bit_cast<std::uint32_t>(value) & 0x7FFF'FFFFu;
  const std::uint32_t biased = bits >> 23;
  std::uint32_t m = bits & 0x7F'FFFFu;
  // A subnormal has no implied leading bit and the fixed exponent -149. A normal number gets the
  // implied bit below, and its exponent counts from the last of the 24 significand bits, hence 150
  // rather than 127.
  int e = -149;
  if (biased != 0) {
    m |= 1u << 23;
    e = static_cast<int>(biased) - 150;
  }
  std::vector<std::uint64_t> limbs = {m};  // little-endian, base 10^9
  auto multiply = [&limbs](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = product % 1'000'000'000;
      carry = product / 1'000'000'000;
    }
    while (carry != 0) {
      limbs.push_back(carry % 1'000'000'000);
      carry /= 1'000'000'000;
    }
  };
  // Dividing by 2 is multiplying by 5 and moving the decimal point, so no division is needed. For
  // 0.5, m is 2^23 and e is -24: m * 5^24 is 5 * 10^23, and the power -24 makes that .5.
  const std::uint64_t factor = e >= 0 ? 2 : 5;
  for (int i = 0; i < std::abs(e); ++i) multiply(factor);
  Exact exact;
  for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
    std::string limb = std::to_string(*it);
    // A limb below the top one stands for nine digits, so its leading zeros must be restored: 42
    // becomes 000000042. The top limb is never zero for a non-zero value and stays unpadded.
    if (it != limbs.rbegin()) limb.insert(0, 9 - limb.size(), '0');
    exact.digits += limb;
  }
  exact.power = e >= 0 ? 0 : e;
  return exact;
}

// The number text built from the exact digits with decimal strings only.
std::string ReferenceText(Single value) {
  // Negative zero compares equal to zero and ends here too, so it gets no minus sign.
  if (value == 0) return " 0 ";
  const Exact exact = ExactDecimal(value);
  std::string digits = exact.digits;
  int last_power = exact.power;  // power of ten of the last digit of `digits`
  // The rounding below reads an eighth digit, so shorter expansions get zeros: 9999999 becomes
  // 99999990 with a last power of -1.
  if (digits.size() < 8) {
    last_power -= static_cast<int>(8 - digits.size());
    digits.append(8 - digits.size(), '0');
  }
  last_power += static_cast<int>(digits.size()) - 8;
  std::string kept = digits.substr(0, 7);
  // `x` is the power of ten of the last kept digit, and stays so through the rounding and trimming
  // below.
  int x = last_power + 1;
  // The eighth digit alone decides: at 5 or more the rest is at least half a unit, and a half
  // rounds away from zero.
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
      kept[static_cast<std::size_t>(i--)] = '0';
    // Seven nines carried into an eighth place: 9999999 at x = -28 becomes 1 at x = -21, which
    // prints as 1E-21.
    if (i < 0) {
      kept = "1";
      x += 7;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') {
    kept.pop_back();
    ++x;
  }
  const int n = static_cast<int>(kept.size());
  std::string body;
  // Fixed form needs at most seven digits before the point and no digit past the seventh decimal
  // place. Thus .000123 (x = -6) is fixed, while 0.00001234 (x = -8) and 10000000 (x + n = 8) take
  // an exponent.
  if (x + n <= 7 && x >= -7) {
    const int p = x + n;
    if (p <= 0) {
      body = "." + std::string(static_cast<std::size_t>(-p), '0') + kept;
    } else if (p < n) {
      body = kept.substr(0, static_cast<std::size_t>(p)) + "." +
             kept.substr(static_cast<std::size_t>(p));
    } else {
      body = kept + std::string(static_cast<std::size_t>(p - n), '0');
    }
  } else {
    // The exponent belongs to the first digit: for 1.5E-07 the kept digits are 15 with x = -8, so
    // -8 + 2 - 1 = -7.
    const int exponent = x + n - 1;
    const int magnitude = std::abs(exponent);
    body = kept.substr(0, 1) + (n > 1 ? "." + kept.substr(1) : "") + "E" +
           (exponent < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  }
  return (std::signbit(value) ? "-" : " ") + body + " ";
}

TEST(FormatNumberTest, MatchesExactExpansion) {
  std::mt19937 random(20240601);
  std::vector<Single> values;
  // Random bit patterns of every finite class, both signs.
  for (int i = 0; i < 40000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    // An exponent field of all ones means infinity or NaN, which have no decimal expansion to
    // compare with.
    if ((bits & 0x7F80'0000u) != 0x7F80'0000u) values.push_back(std::bit_cast<Single>(bits));
    values.push_back(std::bit_cast<Single>(bits & 0x807F'FFFFu));  // subnormal
  }
  // The smallest and largest significand of every binary exponent.
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    values.push_back(std::bit_cast<Single>(biased << 23 | 1u));
    values.push_back(std::bit_cast<Single>(biased << 23 | 0x7F'FFFFu));
  }
  // Around every power of ten, and around 7-digit halfway points, a few units in the last place.
  std::uniform_int_distribution<int> seven_digits(1'000'000, 9'999'999);
  for (int k = -45; k <= 38; ++k) {
    const std::vector<double> centres = {std::pow(10.0, k),
                                         (seven_digits(random) + 0.5) * std::pow(10.0, k - 6)};
    for (const double centre : centres) {
      Single v = static_cast<Single>(centre);
      if (!std::isfinite(v)) continue;
      // Going four steps down and then taking nine values covers the centre and four neighbours on
      // both sides. Near zero the downward steps stop at zero.
      for (int step = 0; step < 4; ++step) v = std::nextafter(v, 0.0f);
      for (int step = 0; step < 9; ++step) {
        values.push_back(v);
        values.push_back(-v);
        v = std::nextafter(v, std::numeric_limits<Single>::infinity());
      }
    }
  }
  int failures = 0;
  for (const Single v : values) {
    const std::string expected = ReferenceText(v);
    // The count goes on after the tenth report, so a broad failure does not flood the log but
    // still shows its full size in the last check.
    if (FormatNumber(v) != expected && ++failures <= 10) {
      ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint32_t>(v) << ": got \""
                    << FormatNumber(v) << "\", want \"" << expected << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kryvon
