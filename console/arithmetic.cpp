// SPDX-License-Identifier: MIT
#include "console/arithmetic.h"

#include <cmath>

namespace kryvon {

namespace {
// The largest finite Single plus half a unit in its last place: from here on, rounding to Single
// would give infinity.
constexpr Extended kSingleOverflow = 0x1p128L - 0x1p103L;
}  // namespace

std::optional<Single> RoundToSingle(Extended x) {
  // Checked before the conversion, in Extended, so the FPU flags never decide. A NaN fails the
  // test as well: it can only come from an invalid operation.
  if (!(std::fabs(x) < kSingleOverflow)) return std::nullopt;
  // The x87 store rounds the 64-bit significand once, to nearest with ties to even; values below
  // the normal range become the nearest subnormal or zero.
  return static_cast<Single>(x);
}

std::optional<std::string_view> DivisionFault(Extended dividend, Extended divisor) {
  if (divisor != 0) return std::nullopt;
  // 0 / 0 is an invalid operation, which the arithmetic reports as an overflow.
  return dividend == 0 ? kOverflow : kDivisionByZero;
}

}  // namespace kryvon
