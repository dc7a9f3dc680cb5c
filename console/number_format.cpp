// SPDX-License-Identifier: MIT
#include "console/number_format.h"

#include <array>
#include <bit>
#include <cstdint>

namespace kryvon {

namespace {

template <unsigned Base, std::size_t N>
constexpr std::array<Uint128, N> Powers() {
  std::array<Uint128, N> powers{};
  Uint128 power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= Base;
  }
  return powers;
}

// 5^52 and 10^31 are the largest powers the range of Single needs; both fit in 128 bits.
constexpr auto kPowersOfFive = Powers<5, 53>();
constexpr auto kPowersOfTen = Powers<10, 32>();

constexpr std::uint64_t kEightDigits = 10'000'000;

// The first eight significant digits of m * 2^e (m > 0), cut off without rounding, and the
// power of ten of the last of them: the magnitude lies in [t, t + 1) * 10^power.
//
// Exact integer arithmetic: with p = 7 - k, where 10^k <= m * 2^e < 10^(k + 1), the digits are
// floor(m * 2^e * 10^p). For p >= 0 that is (m * 5^p) shifted by e + p bits, a product of at most
// 24 + 121 bits; for p < 0 the value is an integer of at most 128 bits divided by 10^-p.
void LeadingDigits(std::uint32_t m, int e, std::uint64_t& t, int& power) {
  const int binary_exponent = e + std::bit_width(m) - 1;
  // floor(binary_exponent * log10(2)), exact over this range; the true k is this or one more.
  const int k = (binary_exponent * 78913) >> 18;
  int p = 7 - k;
  if (p < 0) {
    const Uint128 value = static_cast<Uint128>(m) << e;
    t = static_cast<std::uint64_t>(value / kPowersOfTen[static_cast<std::size_t>(-p)]);
  } else {
    const Uint128 five = kPowersOfFive[static_cast<std::size_t>(p)];
    const int shift = e + p;
    if (shift >= 0) {
      t = static_cast<std::uint64_t>((m * five) << shift);
    } else {
      // The 192-bit product m * 5^p as `high` * 2^64 + `low`, shifted right; the result has at
      // most nine digits, so the bits that wrap around in the left shift are all zero.
      const Uint128 low_product = static_cast<Uint128>(static_cast<std::uint64_t>(five)) * m;
      const Uint128 high =
          static_cast<Uint128>(static_cast<std::uint64_t>(five >> 64)) * m + (low_product >> 64);
      const auto low = static_cast<std::uint64_t>(low_product);
      const int right = -shift;
      if (right >= 64) {
        t = static_cast<std::uint64_t>(high >> (right - 64));
      } else {
        t = static_cast<std::uint64_t>((high << (64 - right)) | (low >> right));
      }
    }
  }
  // One digit too many when k was one short.
  if (t >= 10 * kEightDigits) {
    t /= 10;
    --p;
  }
  power = -p;
}

char* WriteDigits(char* out, const char* digits, int count) {
  for (int i = 0; i < count; ++i) *out++ = digits[i];
  return out;
}

char* WriteZeros(char* out, int count) {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

}  // namespace

Text FormatNumber(Single value) {
  const auto bits = BitCast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint32_t m = biased == 0 ? fraction : fraction | (1u << 23);
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;

  char text[16];
  char* out = text;
  const bool negative = (bits >> 31) != 0 && m != 0;
  *out++ = negative ? '-' : ' ';

  if (m == 0) {
    *out++ = '0';
  } else {
    std::uint64_t t = 0;
    int power = 0;
    LeadingDigits(m, e, t, power);
    // Cut to seven digits by the eighth: a 5 or more goes away from zero, whatever follows.
    std::uint64_t d = t / 10 + (t % 10 >= 5 ? 1 : 0);
    int x = power + 1;
    while (d % 10 == 0) {
      d /= 10;
      ++x;
    }
    char digits[8] = {};
    int n = 0;
    for (std::uint64_t rest = d; rest != 0; rest /= 10) ++n;
    for (int i = n - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + d % 10);
      d /= 10;
    }

    const int before_point = x + n;
    if (before_point <= 7 && x >= -7) {
      if (before_point <= 0) {
        *out++ = '.';
        out = WriteZeros(out, -before_point);
        out = WriteDigits(out, digits, n);
      } else if (before_point < n) {
        out = WriteDigits(out, digits, before_point);
        *out++ = '.';
        out = WriteDigits(out, digits + before_point, n - before_point);
      } else {
        out = WriteDigits(out, digits, n);
        out = WriteZeros(out, before_point - n);
      }
    } else {
      *out++ = digits[0];
      if (n > 1) {
        *out++ = '.';
        out = WriteDigits(out, digits + 1, n - 1);
      }
      *out++ = 'E';
      const int exponent = x + n - 1;
      *out++ = exponent < 0 ? '-' : '+';
      const int magnitude = exponent < 0 ? -exponent : exponent;
      *out++ = static_cast<char>('0' + magnitude / 10);
      *out++ = static_cast<char>('0' + magnitude % 10);
    }
  }
  *out++ = ' ';
  return Text(text, static_cast<std::size_t>(out - text));
}

}  // namespace kryvon
