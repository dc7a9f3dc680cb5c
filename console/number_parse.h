// SPDX-License-Identifier: MIT
// The numeric parse of a typed line.
#pragma once

#include <string_view>

#include "console/types.h"

namespace kryvon {

enum class NumberParseStatus : std::uint8_t {
  Value,         // `value` holds the number
  Overflow,      // rejected with the reason "Overflow"
  TypeMismatch,  // rejected with the reason "Type mismatch"
  Redo,          // rejected with "Redo from start" alone
};

struct NumberParse {
  NumberParseStatus status = NumberParseStatus::Redo;
  Single value = 0;
};

// Parses one number filling the whole line. Linear in the line's length, whatever it holds.
NumberParse ParseNumber(std::string_view line);

}  // namespace kryvon
