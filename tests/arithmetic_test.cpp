// SPDX-License-Identifier: MIT
#include "console/arithmetic.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "console/number_format.h"

namespace kryvon {
namespace {

constexpr Extended kThreshold = 0x1p128L - 0x1p103L;
constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();

TEST(RoundToSingleTest, OverflowThresholdOnBothSides) {
  const Single max = std::numeric_limits<Single>::max();
  const Extended below = std::nextafter(kThreshold, Extended{0});
  for (const Extended sign : {Extended{1}, Extended{-1}}) {
    EXPECT_EQ(RoundToSingle(sign * kThreshold), std::nullopt);
    EXPECT_EQ(RoundToSingle(sign * std::nextafter(kThreshold, kInfinity)), std::nullopt);
    EXPECT_EQ(RoundToSingle(sign * 0x1p200L), std::nullopt);
    EXPECT_EQ(RoundToSingle(sign * below), sign * max);
    EXPECT_EQ(RoundToSingle(sign * Extended{max}), sign * max);
  }
  EXPECT_EQ(RoundToSingle(std::numeric_limits<Extended>::quiet_NaN()), std::nullopt);
}

TEST(RoundToSingleTest, RoundsOnceToNearestTiesToEven) {
  struct Case {
    const char* name;
    Extended x;
    Single expected;
  };
  const Case cases[] = {
      {"halfway to odd goes down to even", 1 + 0x1p-24L, 1.0f},
      {"halfway to even goes up", 1 + 0x1p-23L + 0x1p-24L, 1 + 0x1p-22f},
      // Rounded through double first this would become the halfway 1 + 2^-24 and then 1.
      {"just above halfway", 1 + 0x1p-24L + 0x1p-63L, 1 + 0x1p-23f},
      {"just below halfway", 1 + 0x1p-24L - 0x1p-63L, 1.0f},
      {"negative", -(1 + 0x1p-24L + 0x1p-63L), -(1 + 0x1p-23f)},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToSingle(c.x), c.expected) << c.name;
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(RoundToSingleTest, UnderflowIsGradualAndSilent) {
  const Single tiny = std::numeric_limits<Single>::denorm_min();
  EXPECT_EQ(RoundToSingle(Extended{tiny} / 2), 0.0f);  // halfway: to even, zero
  EXPECT_EQ(RoundToSingle(Extended{tiny} * 0.75L), tiny);
  EXPECT_EQ(RoundToSingle(0x1p-1000L), 0.0f);

  const std::optional<Single> product = RoundToSingle(Extended{2E-38f} * 0.01757f);
  ASSERT_TRUE(product.has_value());
  EXPECT_LT(std::fabs(*product), std::numeric_limits<Single>::min());
  EXPECT_EQ(FormatNumber(*product), " 3.513994E-40 ");
}

TEST(RoundToSingleTest, CalculatorFormulas) {
  // 200 * 2E+36 overflows; Celsius 1.8E+38 fits after * 9 / 5 + 32, 1.9E+38 does not.
  EXPECT_EQ(RoundToSingle(Extended{200} * 2E+36f), std::nullopt);
  const std::optional<Single> hot = RoundToSingle(Extended{1.8E+38f} * 9 / 5 + 32);
  ASSERT_TRUE(hot.has_value());
  EXPECT_EQ(FormatNumber(*hot), " 3.24E+38 ");
  EXPECT_EQ(RoundToSingle(Extended{1.9E+38f} * 9 / 5 + 32), std::nullopt);
}

TEST(DivisionFaultTest, ZeroDivisors) {
  EXPECT_EQ(DivisionFault(0, 0), kOverflow);
  EXPECT_EQ(DivisionFault(-0.0L, 0), kOverflow);
  EXPECT_EQ(DivisionFault(0, -0.0L), kOverflow);
  EXPECT_EQ(DivisionFault(5, 0), kDivisionByZero);
  EXPECT_EQ(DivisionFault(-5, -0.0L), kDivisionByZero);
  EXPECT_EQ(DivisionFault(std::numeric_limits<Single>::denorm_min(), 0), kDivisionByZero);
  EXPECT_EQ(DivisionFault(0, 5), std::nullopt);
  EXPECT_EQ(DivisionFault(1, std::numeric_limits<Single>::denorm_min()), std::nullopt);
  EXPECT_EQ(kOverflow, "Overflow");
  EXPECT_EQ(kDivisionByZero, "Division by zero");
}

}  // namespace
}  // namespace kryvon
