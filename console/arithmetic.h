// SPDX-License-Identifier: MIT
// Single arithmetic: Extended intermediates, rounding to nearest with ties to even, and the three
// trapped faults found by explicit checks (no hardware traps). Exact integer arithmetic throughout,
// so that every platform gives the same bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/types.h"

namespace kryvon {

// An intermediate result: a sign, a 64-bit significand and an exponent far wider than any formula
// of Single operands needs, so that only the final store to Single can overflow. Zero has either
// sign. Every operation forms the exact result and rounds it once to 64 bits, to nearest with ties
// to even. There are no infinities and no NaNs: a division checks its divisor first.
class Extended {
 public:
  constexpr Extended() = default;  // +0
  Extended(Single value);          // exact; `value` is finite

  // magnitude * 2^exponent, negated when `negative`, rounded once to `precision` (1 to 64)
  // significant bits, nearest with ties to even. `magnitude` is the exact value, or, when at least
  // two of its bits are dropped, it may stand for a value a little above it by having its lowest
  // bit set (a "sticky" bit for a non-zero rest below it).
  static Extended Rounded(bool negative, Uint128 magnitude, int exponent, int precision = 64);

  bool IsZero() const { return significand_ == 0; }
  bool negative() const { return negative_; }
  // The value is significand() * 2^exponent(); a non-zero significand has its top bit (63) set.
  std::uint64_t significand() const { return significand_; }
  int exponent() const { return exponent_; }

  friend Extended operator*(const Extended& a, const Extended& b);
  // The divisor is not zero (see DivisionFault).
  friend Extended operator/(const Extended& a, const Extended& b);
  friend Extended operator+(const Extended& a, const Extended& b);

  // The same sign, significand and exponent: bit-identical values (+0 and -0 differ).
  friend bool operator==(const Extended&, const Extended&) = default;

 private:
  bool negative_ = false;
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
};

// A trapped fault of the arithmetic, reported with one of these messages.
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kDivisionByZero = "Division by zero";

// x rounded to Single, or nothing when the rounded magnitude would exceed the largest finite
// Single (|x| >= 2^128 - 2^103). Underflow is gradual and silent.
std::optional<Single> RoundToSingle(const Extended& x);

// The fault of dividing `dividend` by `divisor`, if any: "Overflow" for 0 / 0 (an invalid
// operation), "Division by zero" for any other division by zero.
std::optional<std::string_view> DivisionFault(const Extended& dividend, const Extended& divisor);

}  // namespace kryvon
