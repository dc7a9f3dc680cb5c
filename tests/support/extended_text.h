// SPDX-License-Identifier: MIT
// Extended values in test messages: sign, significand in hexadecimal, power of two; Single values
// in hexadecimal and decimal.
#pragma once

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "console/arithmetic.h"

namespace kryvon {

inline std::string Describe(const Extended& x) {
  std::ostringstream text;
  text << (x.negative() ? "-" : "+") << "0x" << std::hex << x.significand() << std::dec << "p"
       << x.exponent();
  return text.str();
}

inline std::string Describe(Single value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (Single %.9g)", static_cast<double>(value),
                static_cast<double>(value));
  return text;
}

// gtest prints Extended values this way.
inline void PrintTo(const Extended& x, std::ostream* out) {
  *out << Describe(x);
}

}  // namespace kryvon
