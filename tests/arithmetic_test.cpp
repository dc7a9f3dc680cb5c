// SPDX-License-Identifier: MIT
#include "console/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "console/number_format.h"
#include "tests/support/extended_text.h"

namespace kryvon {
namespace {

// magnitude * 2^exponent, exactly (at most 64 significant bits).
Extended Exact(Uint128 magnitude, int exponent, bool negative = false) {
  return Extended::Rounded(negative, magnitude, exponent);
}
Extended PowerOfTwo(int exponent) {
  return Exact(1, exponent);
}

// The largest finite Single plus half a unit in its last place: (2^25 - 1) * 2^103.
const Extended kThreshold = Exact((std::uint64_t{1} << 25) - 1, 103);
const Extended kBelowThreshold = Exact((((std::uint64_t{1} << 25) - 1) << 39) - 1, 64);

TEST(ExtendedTest, SinglesConvertExactly) {
  const Extended one = 1.0f;
  EXPECT_EQ(one.significand(), std::uint64_t{1} << 63);
  EXPECT_EQ(one.exponent(), -63);
  EXPECT_FALSE(one.negative());
  const Extended tiny = std::numeric_limits<Single>::denorm_min();
  EXPECT_EQ(tiny, PowerOfTwo(-149));
  EXPECT_EQ(Extended(std::numeric_limits<Single>::max()), Exact((1u << 24) - 1, 104));
  EXPECT_EQ(Extended(-0.0f), Exact(0, 0, true));
  EXPECT_TRUE(Extended(-0.0f).IsZero());
  EXPECT_NE(Extended(-0.0f), Extended(0.0f));
  EXPECT_EQ(Extended(-2.5f), Exact(5, -1, true));
  for (const Single value : {0.1f, -3E38f, 1E-40f, 0.29287f, 16777215.0f}) {
    EXPECT_EQ(RoundToSingle(value), value) << value;
  }
}

TEST(ExtendedTest, RoundedOnceToNearestTiesToEven) {
  struct Case {
    const char* name;
    Uint128 magnitude;
    Extended expected;
  };
  const Uint128 top = Uint128{1} << 64;  // 65-bit values: the last bit is dropped
  const Case cases[] = {
      {"tie to even, down", top + 1, Exact(top, 0)},
      {"tie to even, up", top + 3, Exact(top + 4, 0)},
      {"all ones carry into a new power of two", (top << 1) - 1, PowerOfTwo(65)},
      {"a sticky bit above a half", (top << 2) + 5, Exact((top << 2) + 8, 0)},
      {"an exact half", (top << 2) + 4, Exact(top << 2, 0)},
      {"below a half", (top << 2) + 3, Exact(top << 2, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Extended::Rounded(false, c.magnitude, 0), c.expected) << c.name;
  EXPECT_EQ(Extended::Rounded(true, 0, 7), Extended(-0.0f));
  // To 53 bits, as number entry needs it: 2^53 + 1 is a tie and goes to even.
  EXPECT_EQ(Extended::Rounded(false, (std::uint64_t{1} << 53) + 1, 0, 53), PowerOfTwo(53));
  EXPECT_EQ(Extended::Rounded(false, (std::uint64_t{1} << 53) + 3, 0, 53),
            Exact((std::uint64_t{1} << 53) + 4, 0));
}

TEST(ExtendedTest, Products) {
  // 3 * (2^64 - 1) needs 66 bits: 0b10_1111...1101 loses its last two bits, 01, below half.
  const Extended all_ones = Exact(~std::uint64_t{0}, 0);
  EXPECT_EQ(all_ones * 3.0f, Exact(Uint128{3} * ~std::uint64_t{0} - 1, 0));
  // (2^64 - 1) * (2^64 - 1) = 2^128 - 2^65 + 1: rounds to 2^128 - 2^65, with no carry.
  EXPECT_EQ(all_ones * all_ones, Exact(~std::uint64_t{0} - 1, 64));
  // An exact tie: odd times odd with a 65-bit product.
  const Extended odd = Exact((std::uint64_t{1} << 63) + 1, 0);  // 2^63 + 1
  EXPECT_EQ(odd * 3.0f, Exact((Uint128{3} << 63) + 4, 0));      // 3 * 2^63 + 3 is a tie: up
  EXPECT_EQ(odd * 2.0f, Exact((std::uint64_t{1} << 63) + 1, 1));
  EXPECT_EQ(Extended(-0.0f) * 5.0f, Extended(-0.0f));
  EXPECT_EQ(Extended(-2.0f) * -0.0f, Extended(0.0f));
  // Far outside the Single range, with no underflow or overflow.
  const Single tiny = std::numeric_limits<Single>::denorm_min();
  EXPECT_EQ(Extended(tiny) * tiny, PowerOfTwo(-298));
  EXPECT_EQ(Extended(0x1p127f) * 0x1p127f * 0x1p127f, PowerOfTwo(381));
}

TEST(ExtendedTest, Quotients) {
  const std::uint64_t thirds = 0xAAAA'AAAA'AAAA'AAAB;  // 2/3 * 2^64, rounded up
  EXPECT_EQ(Extended(1.0f) / 3.0f, Exact(thirds, -65));
  EXPECT_EQ(Extended(2.0f) / 3.0f, Exact(thirds, -64));
  EXPECT_EQ(Extended(-1.0f) / 3.0f, Exact(thirds, -65, true));
  // 1 / 5 = 0.0011 0011...: the bits after the 64th are 1100..., above half: rounded up.
  EXPECT_EQ(Extended(1.0f) / 5.0f, Exact(0xCCCC'CCCC'CCCC'CCCD, -66));
  EXPECT_EQ(Extended(6.0f) / 3.0f, Extended(2.0f));
  EXPECT_EQ(Extended(0.0f) / -3.0f, Extended(-0.0f));
  // The largest significand by the smallest: the 65-bit quotient path.
  EXPECT_EQ(Exact(~std::uint64_t{0}, 0) / Exact(std::uint64_t{1} << 63, 0),
            Exact(~std::uint64_t{0}, -63));
  // 1 / (2^64 - 1) = 2^-64 * (1 + 2^-64 + 2^-128 + ...): just above a tie, so up.
  EXPECT_EQ(Extended(1.0f) / Exact(~std::uint64_t{0}, 0),
            Exact((std::uint64_t{1} << 63) + 1, -127));
  // The pumping ratio of 35 and 165: the two quotients are stored before they are divided.
  EXPECT_EQ(FormatNumber(*RoundToSingle(Extended(1.0f) / *RoundToSingle(Extended(35.0f) / 165.0f))),
            " 4.714285 ");
}

TEST(ExtendedTest, Sums) {
  const Extended one = 1.0f;
  EXPECT_EQ(one + 2.0f, Extended(3.0f));
  EXPECT_EQ(one + -1.0f, Extended(0.0f));  // an exact cancellation is +0
  EXPECT_EQ(Extended(-1.0f) + 1.0f, Extended(0.0f));
  EXPECT_EQ(Extended(-0.0f) + -0.0f, Extended(-0.0f));
  EXPECT_EQ(Extended(-0.0f) + 0.0f, Extended(0.0f));
  EXPECT_EQ(Extended(-0.0f) + -3.0f, Extended(-3.0f));
  EXPECT_EQ(Extended(5.0f) + -0.0f, Extended(5.0f));
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: to even, 1. A little more goes up.
  EXPECT_EQ(one + PowerOfTwo(-64), one);
  EXPECT_EQ(one + PowerOfTwo(-64) + PowerOfTwo(-63), Exact((std::uint64_t{1} << 63) + 1, -63));
  EXPECT_EQ(one + Exact((std::uint64_t{1} << 63) + 1, -127),
            Exact((std::uint64_t{1} << 63) + 1, -63));
  // Far below the last bit, the smaller operand counts only as a sticky bit.
  EXPECT_EQ(one + PowerOfTwo(-200), one);
  EXPECT_EQ(Exact((std::uint64_t{1} << 63) + 1, -63) + PowerOfTwo(-200),
            Exact((std::uint64_t{1} << 63) + 1, -63));
  // 1 - 2^-200 rounds back to 1; 1 - 2^-65 is a tie just below 1 (the quantum there is 2^-64).
  EXPECT_EQ(one + Exact(1, -200, true), one);
  EXPECT_EQ(one + Exact(1, -65, true), one);
  EXPECT_EQ(one + Exact(3, -66, true), Exact(~std::uint64_t{0}, -64));
  // Cancellation leaves few bits, all exact.
  EXPECT_EQ(Exact(~std::uint64_t{0}, 0) + Exact(~std::uint64_t{0} - 1, 0, true), Extended(1.0f));
  EXPECT_EQ(Extended(-3E38f) + 3E38f, Extended(0.0f));
}

TEST(RoundToSingleTest, OverflowThresholdOnBothSides) {
  const Single max = std::numeric_limits<Single>::max();
  EXPECT_EQ(RoundToSingle(kThreshold), std::nullopt);
  EXPECT_EQ(RoundToSingle(Exact((std::uint64_t{1} << 25) - 1, 103, true)), std::nullopt);
  EXPECT_EQ(RoundToSingle(kBelowThreshold), max);
  EXPECT_EQ(RoundToSingle(Exact((((std::uint64_t{1} << 25) - 1) << 39) - 1, 64, true)), -max);
  EXPECT_EQ(RoundToSingle(PowerOfTwo(128)), std::nullopt);
  EXPECT_EQ(RoundToSingle(PowerOfTwo(200)), std::nullopt);
  EXPECT_EQ(RoundToSingle(max), max);
  EXPECT_EQ(RoundToSingle(-max), -max);
}

TEST(RoundToSingleTest, RoundsOnceToNearestTiesToEven) {
  struct Case {
    const char* name;
    Extended x;
    Single expected;
  };
  const Uint128 one = Uint128{1} << 63;  // 1 with exponent -63
  const Case cases[] = {
      {"halfway to odd goes down to even", Exact(one + (one >> 24), -63), 1.0f},
      {"halfway to even goes up", Exact(one + (one >> 23) + (one >> 24), -63), 1 + 0x1p-22f},
      // Rounded through double first this would become the halfway 1 + 2^-24 and then 1.
      {"just above halfway", Exact(one + (one >> 24) + 1, -63), 1 + 0x1p-23f},
      {"just below halfway", Exact(one + (one >> 24) - 1, -63), 1.0f},
      {"negative", Exact(one + (one >> 24) + 1, -63, true), -(1 + 0x1p-23f)},
      {"carry into the next power of two", Exact(~std::uint64_t{0}, -64), 1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToSingle(c.x), c.expected) << c.name;
}

TEST(RoundToSingleTest, UnderflowIsGradualAndSilent) {
  const Single tiny = std::numeric_limits<Single>::denorm_min();
  const Single smallest_normal = std::numeric_limits<Single>::min();
  EXPECT_EQ(RoundToSingle(PowerOfTwo(-150)), 0.0f);  // halfway: to even, zero
  EXPECT_EQ(RoundToSingle(Exact(3, -151)), tiny);
  EXPECT_EQ(RoundToSingle(Exact(3, -150)), 2 * tiny);  // halfway between 1 and 2: to even, 2
  EXPECT_EQ(RoundToSingle(Exact(5, -151)), tiny);      // 1.25
  EXPECT_TRUE(std::signbit(*RoundToSingle(Exact(1, -151, true))));
  EXPECT_EQ(RoundToSingle(PowerOfTwo(-1000)), 0.0f);
  // The largest subnormal plus half its quantum is a tie: to even, the smallest normal.
  EXPECT_EQ(RoundToSingle(Exact((std::uint64_t{1} << 24) - 1, -150)), smallest_normal);
  EXPECT_EQ(RoundToSingle(Exact((std::uint64_t{1} << 24) - 3, -150)), smallest_normal - 2 * tiny);

  const std::optional<Single> product = RoundToSingle(Extended(2E-38f) * 0.01757f);
  ASSERT_TRUE(product.has_value());
  EXPECT_LT(std::fabs(*product), smallest_normal);
  EXPECT_EQ(FormatNumber(*product), " 3.513994E-40 ");
}

TEST(RoundToSingleTest, CalculatorFormulas) {
  // 200 * 2E+36 overflows; Celsius 1.8E+38 fits after * 9 / 5 + 32, 1.9E+38 does not.
  EXPECT_EQ(RoundToSingle(Extended(200.0f) * 2E+36f), std::nullopt);
  const std::optional<Single> hot = RoundToSingle(Extended(1.8E+38f) * 9.0f / 5.0f + 32.0f);
  ASSERT_TRUE(hot.has_value());
  EXPECT_EQ(FormatNumber(*hot), " 3.24E+38 ");
  EXPECT_EQ(RoundToSingle(Extended(1.9E+38f) * 9.0f / 5.0f + 32.0f), std::nullopt);
  EXPECT_EQ(FormatNumber(*RoundToSingle(Extended(37.0f) * 9.0f / 5.0f + 32.0f)), " 98.6 ");
  EXPECT_EQ(FormatNumber(*RoundToSingle(Extended(-40.0f) * 9.0f / 5.0f + 32.0f)), "-40 ");
}

TEST(DivisionFaultTest, ZeroDivisors) {
  EXPECT_EQ(DivisionFault(0.0f, 0.0f), kOverflow);
  EXPECT_EQ(DivisionFault(-0.0f, 0.0f), kOverflow);
  EXPECT_EQ(DivisionFault(0.0f, -0.0f), kOverflow);
  EXPECT_EQ(DivisionFault(5.0f, 0.0f), kDivisionByZero);
  EXPECT_EQ(DivisionFault(-5.0f, -0.0f), kDivisionByZero);
  EXPECT_EQ(DivisionFault(std::numeric_limits<Single>::denorm_min(), 0.0f), kDivisionByZero);
  EXPECT_EQ(DivisionFault(0.0f, 5.0f), std::nullopt);
  EXPECT_EQ(DivisionFault(1.0f, std::numeric_limits<Single>::denorm_min()), std::nullopt);
}

}  // namespace
}  // namespace kryvon
