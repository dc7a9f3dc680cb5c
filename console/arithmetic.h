// SPDX-License-Identifier: MIT
// Single arithmetic: Extended intermediates, rounding to nearest with ties to even, and the three
// trapped faults found by explicit checks (no hardware traps).
#pragma once

#include <optional>
#include <string_view>

#include "console/types.h"

namespace kryvon {

// A trapped fault of the arithmetic, reported with one of these messages.
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kDivisionByZero = "Division by zero";

// x rounded to Single, or nothing when the rounded magnitude would exceed the largest finite
// Single (|x| >= 2^128 - 2^103). Underflow is gradual and silent.
std::optional<Single> RoundToSingle(Extended x);

// The fault of dividing `dividend` by `divisor`, if any: "Overflow" for 0 / 0 (an invalid
// operation), "Division by zero" for any other division by zero.
std::optional<std::string_view> DivisionFault(Extended dividend, Extended divisor);

}  // namespace kryvon
