// SPDX-License-Identifier: MIT
// Extended against the x87 with its precision at 64 bits: millions of operands for every operation
// and every formula of the calculator, drawn to hit the hard cases, each result bit-identical. The
// draws come from a fixed seed through integer arithmetic alone, so every platform draws the same
// operands; a digest of the results, recorded where the x87 agreed with every one of them, shows
// that a platform without the x87 gives the same bits as well.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "console/arithmetic.h"
#include "tests/support/arithmetic_reference.h"
#include "tests/support/extended_text.h"

namespace kryvon {
namespace {

using reference::Outcome;

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Bits() { return engine_(); }
  std::uint64_t Below(std::uint64_t n) { return Bits() % n; }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low + 1)));
  }
  bool Sign() { return (Bits() & 1) != 0; }
  // A random number of exactly `width` bits (1 to 64), odd when asked.
  std::uint64_t OfWidth(int width, bool odd = false) {
    const std::uint64_t top = std::uint64_t{1} << (width - 1);
    const std::uint64_t value = (Bits() >> (64 - width)) | top;
    return odd ? value | 1 : value;
  }

 private:
  std::mt19937_64 engine_;  // the standard fixes its output
};

// Singles of every exponent, subnormals and the extremes among them, and zeros of both signs.
Single AnySingle(Random& random) {
  static constexpr std::array<Single, 12> kSpecial = {0.0f,
                                                      -0.0f,
                                                      std::numeric_limits<Single>::max(),
                                                      std::numeric_limits<Single>::denorm_min(),
                                                      std::numeric_limits<Single>::min(),
                                                      0x1.fffffcp-127f,
                                                      1.0f,
                                                      15.0f,
                                                      -15.0f,
                                                      9.0f,
                                                      5.0f,
                                                      32.0f};
  const std::uint32_t sign = random.Sign() ? 0x8000'0000u : 0;
  std::uint32_t fraction = static_cast<std::uint32_t>(random.Bits()) & 0x7F'FFFF;
  if (random.Below(4) == 0) fraction &= ~0u << random.Between(0, 23);  // fewer significant bits
  switch (random.Below(16)) {
    case 0:
      return kSpecial[random.Below(kSpecial.size())] * (sign != 0 ? -1.0f : 1.0f);
    case 1:
      return std::bit_cast<Single>(sign | fraction);  // subnormal
    default: {
      const auto biased = static_cast<std::uint32_t>(random.Between(1, 254));
      return std::bit_cast<Single>(sign | biased << 23 | fraction);
    }
  }
}

// Extended values: Singles, full 64-bit significands, short ones and patterns of ones and zeros,
// over a range of exponents far wider than the Singles'.
Extended AnyExtended(Random& random) {
  std::uint64_t significand = random.Bits() | std::uint64_t{1} << 63;
  switch (random.Below(6)) {
    case 0:
      return AnySingle(random);
    case 1:
      significand &= ~std::uint64_t{0} << random.Between(0, 63);
      break;
    case 2: {
      constexpr std::array<std::uint64_t, 4> kPatterns = {~std::uint64_t{0}, std::uint64_t{1} << 63,
                                                          (std::uint64_t{1} << 63) | 1,
                                                          0xFFFF'FFFF'FF00'0000};
      significand = kPatterns[random.Below(kPatterns.size())];
      break;
    }
    default:
      break;
  }
  const bool negative = random.Sign();
  return Extended::Rounded(negative, significand, random.Between(-700, 700));
}

Extended WithWidth(Random& random, int width, int exponent) {
  const bool negative = random.Sign();
  return Extended::Rounded(negative, random.OfWidth(width, true), exponent);
}

// Odd parts whose product has 65 or 66 bits: with 65, rounding to 64 bits meets an exact tie.
std::tuple<Extended, Extended> TiedProduct(Random& random) {
  const int b_width = random.Between(1, 64);
  const int a_width = std::min(64, random.Between(65, 66) - b_width);
  return {WithWidth(random, a_width, random.Between(-300, 300)),
          WithWidth(random, b_width, random.Between(-300, 300))};
}

std::uint64_t MultiplyMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  return static_cast<std::uint64_t>(Uint128{a} * b % m);
}

// A dividend whose quotient by `divisor` lies as near a tie of the 64-bit rounding as the
// divisor's odd part allows: the rest of the division is half the odd part, give or take one.
Extended NearTieDividend(Random& random, const Extended& divisor) {
  const std::uint64_t b = divisor.significand();
  const int zeros = std::countr_zero(b);
  const std::uint64_t odd = b >> zeros;
  if (odd == 1) return AnyExtended(random);  // a power of two divides exactly
  // With a dividend significand a, the bits kept are those of a * 2^shift / b rounded to an
  // integer, where shift is 63 when a >= b (a 65-bit quotient) and 64 otherwise.
  const bool above = random.Sign();
  const int shift = (above ? 63 : 64) - zeros;
  const std::uint64_t half_inverse = odd / 2 + 1;  // 1/2 modulo the odd part
  std::uint64_t inverse = 1;
  for (int i = 0; i < shift; ++i) inverse = MultiplyMod(inverse, half_inverse, odd);
  const std::uint64_t rest = odd / 2 + (random.Sign() ? 1 : 0);
  const std::uint64_t residue = MultiplyMod(rest, inverse, odd);
  const std::uint64_t low = above ? b : std::uint64_t{1} << 63;
  const std::uint64_t high = above ? ~std::uint64_t{0} : b - 1;
  Uint128 a = low + random.Below(high - low + 1);
  a = a - a % odd + residue;
  if (a > high) a -= odd;
  if (a < low) a += odd;
  const bool negative = random.Sign();
  return Extended::Rounded(negative, a, random.Between(-300, 300));
}

// Rounds the differential test reports, as one 64-bit digest of every outcome in order.
class Digest {
 public:
  void Add(const Outcome& outcome) {
    Mix(static_cast<std::uint64_t>(outcome.kind));
    Mix(outcome.significand);
    Mix(outcome.sign_exponent);
  }
  std::uint64_t value() const { return value_; }

 private:
  void Mix(std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value_ = (value_ ^ (word & 0xFF)) * 0x100'0000'01B3;  // FNV-1a
      word >>= 8;
    }
  }
  std::uint64_t value_ = 0xCBF2'9CE4'8422'2325;
};

template <typename... Operands>
std::string DescribeAll(const std::tuple<Operands...>& operands) {
  std::string text;
  std::apply([&](const auto&... x) { ((text += (text.empty() ? "" : ", ") + Describe(x)), ...); },
             operands);
  return text;
}

// Draws `count` operand sets, compares Extended's outcome with the x87's for each, where there is
// one, and checks the digest of all outcomes. `Operation` is called as
// Operation::Run<NumberType>(operands...).
template <typename Operation, typename Draw>
void Differential(const char* name, std::uint64_t seed, long count, std::uint64_t digest_wanted,
                  Draw draw) {
  Random random(seed);
  Digest digest;
  int differences = 0;
  for (long i = 0; i < count; ++i) {
    const auto operands = draw(random);
    const Outcome ours = std::apply(
        [](const auto&... x) { return Operation::template Run<Extended>(x...); }, operands);
    digest.Add(ours);
#if defined(KRYVON_X87_REFERENCE)
    const Outcome x87 = std::apply(
        [](const auto&... x) { return Operation::template Run<reference::Native>(x...); },
        operands);
    if (ours != x87) {
      ADD_FAILURE() << name << " of " << DescribeAll(operands) << ": " << reference::Describe(ours)
                    << ", the x87 gives " << reference::Describe(x87);
      if (++differences == 20) return;
    }
#endif
  }
  std::printf("%s: %ld operand sets, %s; digest %016llx\n", name, count,
#if defined(KRYVON_X87_REFERENCE)
              "each bit-identical with the x87",
#else
              "no x87 here: compared by digest",
#endif
              static_cast<unsigned long long>(digest.value()));
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(digest.value(), digest_wanted)
      << name << ": the same operands gave other outcomes than where the x87 agreed with all"
      << " (after a change to the draws, record the digest printed on x86-64)";
}

constexpr long kOperations = 3'000'000;
constexpr long kFormulas = 1'000'000;

struct Product {
  template <typename Number>
  static Outcome Run(const Extended& a, const Extended& b) {
    return reference::Product<Number>(a, b);
  }
};
struct Quotient {
  template <typename Number>
  static Outcome Run(const Extended& a, const Extended& b) {
    return reference::Quotient<Number>(a, b);
  }
};
struct Sum {
  template <typename Number>
  static Outcome Run(const Extended& a, const Extended& b) {
    return reference::Sum<Number>(a, b);
  }
};
struct Store {
  template <typename Number>
  static Outcome Run(const Extended& x) {
    return reference::StoredSingle<Number>(x);
  }
};
struct Conversion {
  template <typename Number>
  static Outcome Run(Single value, Single factor) {
    return reference::Conversion<Number>(value, factor);
  }
};
struct Fahrenheit {
  template <typename Number>
  static Outcome Run(Single celsius) {
    return reference::Fahrenheit<Number>(celsius);
  }
};
struct PumpingRatio {
  template <typename Number>
  static Outcome Run(Single suction, Single discharge) {
    return reference::PumpingRatio<Number>(suction, discharge);
  }
};

TEST(ArithmeticDifferentialTest, Products) {
  Differential<Product>("products", 1, kOperations, 0x4382f66ed4bfe1e9, [](Random& random) {
    switch (random.Below(4)) {
      case 0:
        return TiedProduct(random);
      case 1:  // the formulas' shape: an intermediate times a Single
        return std::tuple<Extended, Extended>{AnyExtended(random), AnySingle(random)};
      case 2:
        return std::tuple<Extended, Extended>{AnySingle(random), AnySingle(random)};
      default:
        return std::tuple<Extended, Extended>{AnyExtended(random), AnyExtended(random)};
    }
  });
}

TEST(ArithmeticDifferentialTest, Quotients) {
  Differential<Quotient>("quotients", 2, kOperations, 0x8919afebfd9ab372, [](Random& random) {
    Extended divisor;
    while (divisor.IsZero()) divisor = random.Sign() ? AnySingle(random) : AnyExtended(random);
    switch (random.Below(4)) {
      case 0:
      case 1:
        return std::tuple<Extended, Extended>{NearTieDividend(random, divisor), divisor};
      case 2:
        return std::tuple<Extended, Extended>{AnySingle(random), divisor};
      default:
        return std::tuple<Extended, Extended>{AnyExtended(random), divisor};
    }
  });
}

TEST(ArithmeticDifferentialTest, Sums) {
  Differential<Sum>("sums", 3, kOperations, 0x338dbfa15cadbd8e, [](Random& random) {
    const Extended a = AnyExtended(random);
    const int e = a.exponent();
    switch (random.Below(5)) {
      case 0: {  // cancelling: nearly the negative, at the same or the next exponent
        const int width = random.Between(1, 64);
        const bool above = random.Sign();
        const std::uint64_t step = random.Bits() >> (64 - width);
        const std::uint64_t near = above ? a.significand() + step : a.significand() - step;
        const int shift = random.Between(-1, 1);
        return std::tuple<Extended, Extended>{
            a, Extended::Rounded(!a.negative(), Uint128{near} << (shift + 1), e - 1)};
      }
      case 1: {  // the smaller operand's last bit at or just below the half of the larger's
        const int width = random.Between(1, 64);
        return std::tuple<Extended, Extended>{a,
                                              WithWidth(random, width, e - random.Between(1, 3))};
      }
      case 2: {  // every distance, the sticky bit's border among them
        const bool negative = random.Sign();
        const std::uint64_t significand = random.Bits() | 1;
        return std::tuple<Extended, Extended>{
            a, Extended::Rounded(negative, significand, e - random.Between(-70, 140))};
      }
      case 3:  // the formulas' shape: a Single added
        return std::tuple<Extended, Extended>{a, AnySingle(random)};
      default:
        return std::tuple<Extended, Extended>{a, AnyExtended(random)};
    }
  });
}

TEST(ArithmeticDifferentialTest, StoresToSingle) {
  Differential<Store>("stores to Single", 4, kOperations, 0x90561126f3fc39a9, [](Random& random) {
    // Around the whole Single range: the overflow threshold, the normal and subnormal range, the
    // values that round to zero, with the bits below the cut a tie, near one, or random.
    const int top = random.Between(-175, 130);
    const int cut = std::min(64, std::max(40, -86 - top));
    std::uint64_t significand = random.Bits() | std::uint64_t{1} << 63;
    if (cut < 64) {
      const std::uint64_t half = std::uint64_t{1} << (cut - 1);
      const std::uint64_t below = significand & ~((half << 1) - 1);
      switch (random.Below(4)) {
        case 0:
          significand = below | half;
          break;
        case 1:
          significand = below | (random.Sign() ? half + random.Below(4) : half - random.Below(4));
          break;
        case 2:  // the threshold and its neighbours
          if (top == 127)
            significand = (((std::uint64_t{1} << 25) - 1) << 39) + random.Below(5) - 2;
          break;
        default:
          break;
      }
    }
    return std::tuple<Extended>{Extended::Rounded(random.Sign(), significand, top - 63)};
  });
}

TEST(ArithmeticDifferentialTest, ConversionFormulas) {
  constexpr std::array<std::uint64_t, reference::kConversionFactors.size()> kDigests = {
      0x0bf6169ed872c478, 0x5d19bb7f2d7db4cf, 0xbe2c56afe3737106, 0xb6b555f025962be6,
      0x552f207979139c79, 0xc501cf34584d972b, 0xc4e54d50912257d7};
  for (std::size_t i = 0; i < reference::kConversionFactors.size(); ++i) {
    const Single factor = reference::kConversionFactors[i];
    const std::string name = "conversions by " + Describe(factor);
    Differential<Conversion>(name.c_str(), 10 + i, kFormulas, kDigests[i],
                             [factor](Random& random) {
                               return std::tuple<Single, Single>{AnySingle(random), factor};
                             });
  }
}

TEST(ArithmeticDifferentialTest, CelsiusToFahrenheit) {
  Differential<Fahrenheit>("Celsius x 9 / 5 + 32", 20, kOperations, 0x222b68124ad2f92a,
                           [](Random& random) { return std::tuple<Single>{AnySingle(random)}; });
}

TEST(ArithmeticDifferentialTest, PumpingRatio) {
  Differential<PumpingRatio>(
      "pumping ratios", 21, kOperations, 0x337198fb62e7d99e, [](Random& random) {
        // Gauge readings as typed, or Singles of every kind.
        auto pressure = [&] {
          return random.Sign() ? static_cast<Single>(random.Between(-15, 600)) / 4
                               : AnySingle(random);
        };
        return std::tuple<Single, Single>{pressure(), pressure()};
      });
}

}  // namespace
}  // namespace kryvon
