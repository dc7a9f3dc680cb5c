// SPDX-License-Identifier: MIT
// The operations and the formulas of the calculator written once for any number type: for
// Extended, and on x86-64 for the x87's long double with its precision at 64 bits, the reference
// that Extended must match bit for bit. Outcomes are kept in the x87's own 80-bit encoding.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/arithmetic.h"

#if defined(__x86_64__)
#include <cmath>
#include <cstring>
#include <limits>
#define KRYVON_X87_REFERENCE 1
#endif

namespace kryvon::reference {

// One result: an intermediate value, a stored Single, or a trapped fault.
struct Outcome {
  enum class Kind : std::uint8_t { Value, Single, Overflow, DivisionByZero };
  Kind kind = Kind::Value;
  std::uint64_t significand = 0;  // or the Single's bits
  std::uint16_t sign_exponent = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The x87 encoding: sign and biased 15-bit exponent above the explicit 64-bit significand.
inline Outcome Of(const Extended& x) {
  const int biased = x.IsZero() ? 0 : x.exponent() + 63 + 16383;
  return {Outcome::Kind::Value, x.significand(),
          static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | biased)};
}
inline Outcome Of(std::optional<Single> stored) {
  if (!stored) return {Outcome::Kind::Overflow};
  return {Outcome::Kind::Single, std::bit_cast<std::uint32_t>(*stored)};
}
inline Outcome Of(std::string_view fault) {
  return {fault == kOverflow ? Outcome::Kind::Overflow : Outcome::Kind::DivisionByZero};
}

inline std::string Describe(const Outcome& outcome) {
  char text[64];
  switch (outcome.kind) {
    case Outcome::Kind::Value:
      std::snprintf(text, sizeof text, "sign and exponent %04x, significand %016llx",
                    outcome.sign_exponent, static_cast<unsigned long long>(outcome.significand));
      break;
    case Outcome::Kind::Single:
      std::snprintf(text, sizeof text, "Single %a (bits %08llx)",
                    static_cast<double>(
                        std::bit_cast<Single>(static_cast<std::uint32_t>(outcome.significand))),
                    static_cast<unsigned long long>(outcome.significand));
      break;
    case Outcome::Kind::Overflow:
      return "Overflow";
    case Outcome::Kind::DivisionByZero:
      return "Division by zero";
  }
  return text;
}

inline std::optional<Single> Store(const Extended& x) {
  return RoundToSingle(x);
}
inline std::optional<std::string_view> Fault(const Extended& dividend, const Extended& divisor) {
  return DivisionFault(dividend, divisor);
}

#if defined(KRYVON_X87_REFERENCE)
using Native = long double;
static_assert(std::numeric_limits<Native>::digits == 64, "the x87's extended format");

inline Native ToNative(const Extended& x) {
  const Native magnitude = std::ldexp(static_cast<Native>(x.significand()), x.exponent());
  return x.negative() ? -magnitude : magnitude;
}
inline Outcome Of(Native x) {
  Outcome outcome{Outcome::Kind::Value};
  std::memcpy(&outcome.significand, &x, sizeof outcome.significand);
  std::memcpy(&outcome.sign_exponent, reinterpret_cast<const char*>(&x) + 8,
              sizeof outcome.sign_exponent);
  return outcome;
}
inline std::optional<Single> Store(Native x) {
  if (!(std::fabs(x) < 0x1p128L - 0x1p103L)) return std::nullopt;
  return static_cast<Single>(x);  // the x87 store: one rounding, gradual underflow
}
inline std::optional<std::string_view> Fault(Native dividend, Native divisor) {
  if (divisor != 0) return std::nullopt;
  return dividend == 0 ? kOverflow : kDivisionByZero;
}
#endif

// An operand as the number type: Extended values as they are (or as the x87 holds them), Singles
// converted exactly.
template <typename Number>
Number As(const Extended& x) {
#if defined(KRYVON_X87_REFERENCE)
  if constexpr (std::is_same_v<Number, Native>) {
    return ToNative(x);
  } else {
    return x;
  }
#else
  return x;
#endif
}
template <typename Number>
Number As(Single x) {
  return Number(x);
}

template <typename Number>
Outcome Product(const Extended& a, const Extended& b) {
  return Of(As<Number>(a) * As<Number>(b));
}
template <typename Number>
Outcome Quotient(const Extended& a, const Extended& b) {
  return Of(As<Number>(a) / As<Number>(b));  // b is not zero
}
template <typename Number>
Outcome Sum(const Extended& a, const Extended& b) {
  return Of(As<Number>(a) + As<Number>(b));
}
template <typename Number>
Outcome StoredSingle(const Extended& x) {
  return Of(Store(As<Number>(x)));
}

// The factors of the conversion screens, stored as Singles.
inline constexpr std::array<Single, 7> kConversionFactors = {0.29287f, 0.02357f, 0.746f, 200.0f,
                                                             4.716f,   0.01757f, 42.44f};

template <typename Number>
Outcome Conversion(Single value, Single factor) {
  return Of(Store(As<Number>(value) * As<Number>(factor)));
}

template <typename Number>
Outcome Fahrenheit(Single celsius) {
  const Number product = As<Number>(celsius) * As<Number>(9.0f);
  const Number quotient = product / As<Number>(5.0f);  // never a fault
  return Of(Store(quotient + As<Number>(32.0f)));
}

// The pumping ratio's steps: absolute pressures, the suction by itself, the suction by the
// discharge, and the one quotient by the other, each stored; the first fault ends it.
template <typename Number>
Outcome PumpingRatio(Single suction_gauge, Single discharge_gauge) {
  const std::optional<Single> suction = Store(As<Number>(suction_gauge) + As<Number>(15.0f));
  if (!suction) return Of(suction);
  const std::optional<Single> discharge = Store(As<Number>(discharge_gauge) + As<Number>(15.0f));
  if (!discharge) return Of(discharge);
  auto stored_quotient = [](Single dividend, Single divisor) {
    const Number a = As<Number>(dividend);
    const Number b = As<Number>(divisor);
    if (const auto fault = Fault(a, b)) return Of(*fault);
    return Of(Store(a / b));
  };
  const Outcome first = stored_quotient(*suction, *suction);
  if (first.kind != Outcome::Kind::Single) return first;
  const Outcome second = stored_quotient(*suction, *discharge);
  if (second.kind != Outcome::Kind::Single) return second;
  auto single = [](const Outcome& outcome) {
    return std::bit_cast<Single>(static_cast<std::uint32_t>(outcome.significand));
  };
  return stored_quotient(single(first), single(second));
}

}  // namespace kryvon::reference
