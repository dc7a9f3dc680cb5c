// SPDX-License-Identifier: MIT
#include "console/arithmetic.h"

#include <algorithm>
#include <bit>

namespace kryvon {

namespace {

int BitWidth(Uint128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto width =
      high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
  return static_cast<int>(width);
}

// bits / 2^shift (shift >= 0) rounded to an integer, nearest with ties to even.
Uint128 RoundShift(Uint128 bits, int shift) {
  if (shift == 0) return bits;
  if (shift > 128) return 0;  // below a quarter
  const Uint128 half = Uint128{1} << (shift - 1);
  const Uint128 kept = shift == 128 ? 0 : bits >> shift;
  const Uint128 rest = bits & (shift == 128 ? ~Uint128{0} : (Uint128{1} << shift) - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return kept + (up ? 1 : 0);
}

// Single: 23 fraction bits below the exponent field; the quantum of its subnormals is 2^-149.
constexpr int kSingleFractionBits = 23;
constexpr int kSingleQuantum = -149;
constexpr std::uint32_t kSingleInfinity = 0x7F80'0000;

}  // namespace

Extended::Extended(Single value) {
  const auto bits = BitCast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> kSingleFractionBits) & 0xFF;
  const std::uint32_t fraction = bits & 0x7F'FFFF;
  const std::uint32_t m = biased == 0 ? fraction : fraction | (1u << kSingleFractionBits);
  const int e = biased == 0 ? kSingleQuantum : static_cast<int>(biased) + kSingleQuantum - 1;
  *this = Rounded((bits >> 31) != 0, m, e);  // at most 24 bits: exact
}

Extended Extended::Rounded(bool negative, Uint128 magnitude, int exponent, int precision) {
  Extended result;
  result.negative_ = negative;
  if (magnitude == 0) return result;
  const int dropped = BitWidth(magnitude) - precision;
  if (dropped > 0) {
    magnitude = RoundShift(magnitude, dropped);
    exponent += dropped;
    // Rounding up may carry to 2^precision, a power of two that loses nothing by one more shift.
    if (BitWidth(magnitude) > precision) {
      magnitude >>= 1;
      ++exponent;
    }
  }
  const int normalize = 64 - BitWidth(magnitude);
  result.significand_ = static_cast<std::uint64_t>(magnitude) << normalize;
  result.exponent_ = exponent - normalize;
  return result;
}

Extended operator*(const Extended& a, const Extended& b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.IsZero() || b.IsZero()) return Extended::Rounded(negative, 0, 0);
  return Extended::Rounded(negative, Uint128{a.significand_} * b.significand_,
                           a.exponent_ + b.exponent_);
}

Extended operator/(const Extended& a, const Extended& b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.IsZero()) return Extended::Rounded(negative, 0, 0);
  // 64 or 65 quotient bits, one more bit, and a sticky bit for any rest after it.
  const Uint128 dividend = Uint128{a.significand_} << 64;
  const Uint128 quotient = dividend / b.significand_;
  const Uint128 twice_rest = (dividend % b.significand_) << 1;
  const bool next_bit = twice_rest >= b.significand_;
  const bool sticky = twice_rest != (next_bit ? Uint128{b.significand_} : 0);
  const Uint128 magnitude = quotient << 2 | Uint128{next_bit} << 1 | Uint128{sticky};
  return Extended::Rounded(negative, magnitude, a.exponent_ - b.exponent_ - 66);
}

Extended operator+(const Extended& a, const Extended& b) {
  if (a.IsZero() && b.IsZero()) return Extended::Rounded(a.negative_ && b.negative_, 0, 0);
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  const bool a_larger =
      a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
  const Extended& large = a_larger ? a : b;
  const Extended& small = a_larger ? b : a;
  // The larger significand at bits 125 to 62: room for a carry above it and 62 bits below it for
  // the smaller one, aligned. What the alignment shifts out below bit 0 is kept as a sticky bit;
  // that happens only 63 or more bits below the larger one's last bit, so the sum rounds alike.
  constexpr int kRoom = 62;
  const Uint128 high = Uint128{large.significand_} << kRoom;
  Uint128 low = Uint128{small.significand_} << kRoom;
  const int distance = large.exponent_ - small.exponent_;
  if (distance > 125) {
    low = 1;
  } else if (distance > 0) {
    const bool lost = (low & ((Uint128{1} << distance) - 1)) != 0;
    low = low >> distance | Uint128{lost};
  }
  const int exponent = large.exponent_ - kRoom;
  if (large.negative_ == small.negative_)
    return Extended::Rounded(large.negative_, high + low, exponent);
  // An exact cancellation gives +0, as rounding to nearest does.
  return Extended::Rounded(high == low ? false : large.negative_, high - low, exponent);
}

std::optional<Single> RoundToSingle(const Extended& x) {
  std::uint32_t bits = x.negative() ? 0x8000'0000u : 0;
  if (!x.IsZero()) {
    // 2^top <= |x| < 2^(top + 1); from 2^128 on there is no finite Single.
    const int top = x.exponent() + 63;
    if (top >= 128) return std::nullopt;
    // Keep 24 bits, or fewer below the normal range, where the quantum stays 2^-149.
    const int quantum = std::max(top - kSingleFractionBits, kSingleQuantum);
    const auto m = static_cast<std::uint32_t>(RoundShift(x.significand(), quantum - x.exponent()));
    // m * 2^quantum; a carry of m into the next power of two moves into the exponent field, and
    // the largest subnormal rounded up becomes the smallest normal.
    const std::uint32_t magnitude =
        (static_cast<std::uint32_t>(quantum - kSingleQuantum) << kSingleFractionBits) + m;
    // Rounded to 2^128 or beyond: |x| >= 2^128 - 2^103.
    if (magnitude >= kSingleInfinity) return std::nullopt;
    bits |= magnitude;
  }
  return BitCast<Single>(bits);
}

std::optional<std::string_view> DivisionFault(const Extended& dividend, const Extended& divisor) {
  if (!divisor.IsZero()) return std::nullopt;
  // 0 / 0 is an invalid operation, which the arithmetic reports as an overflow.
  return dividend.IsZero() ? kOverflow : kDivisionByZero;
}

}  // namespace kryvon
