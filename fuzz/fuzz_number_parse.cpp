// SPDX-License-Identifier: MIT
// The numeric parse: any line gives one of its outcomes, blanks where they do not count change
// nothing, and a plainly written decimal number gives the nearest Single of its nearest double.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/number_parse.h"
#include "fuzz/fuzz_support.h"

namespace kryvon::fuzz {
namespace {

bool Same(const NumberParse& a, const NumberParse& b) {
  return a.status == b.status && (a.status != NumberParseStatus::Value || a.value == b.value);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number written plainly: sign, digits with at most one point, an exponent of at most
// four digits after E or D; no blanks, no suffix, and no non-zero digit after the 18th significant
// one (those carry no value). Gives the same number in the form strtod reads, and whether it is
// written as an integer.
struct Plain {
  std::string number;
  bool integer = false;
};

std::optional<Plain> PlainDecimal(std::string_view line) {
  Plain plain;
  std::size_t i = 0;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) plain.number += line[i++];
  int digits = 0, significant = 0;
  bool point = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (IsDigit(c)) {
      ++digits;
      if (significant > 0 || c != '0') ++significant;
      if (significant > 18 && c != '0') return std::nullopt;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    plain.number += c;
  }
  if (digits == 0) return std::nullopt;
  plain.integer = !point;
  if (i < line.size()) {
    if (std::string_view("EeDd").find(line[i]) == std::string_view::npos) return std::nullopt;
    plain.integer = false;
    plain.number += 'e';
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) plain.number += line[i++];
    const std::size_t exponent_digits = line.size() - i;
    if (exponent_digits > 4) return std::nullopt;
    for (; i < line.size(); ++i) {
      if (!IsDigit(line[i])) return std::nullopt;
      plain.number += line[i];
    }
    if (exponent_digits == 0) plain.number += '0';  // a letter without digits is exponent 0
  }
  return plain;
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  const std::string line(reinterpret_cast<const char*>(data), size);

  const NumberParse parse = ParseNumber(line);
  switch (parse.status) {
    case NumberParseStatus::Value:
      Check(std::isfinite(parse.value), "a value is a finite Single");
      break;
    case NumberParseStatus::Overflow:
    case NumberParseStatus::TypeMismatch:
    case NumberParseStatus::Redo:
      break;
    default:
      Check(false, "one of the four outcomes");
  }
  Check(Same(ParseNumber("  " + line), parse), "blanks before the number change nothing");
  Check(Same(ParseNumber(line + "  "), parse), "blanks after the number change nothing");

  const std::optional<Plain> plain = PlainDecimal(line);
  if (!plain) return 0;
  const float expected = static_cast<float>(std::strtod(plain->number.c_str(), nullptr));
  if (std::isinf(expected)) {
    Check(parse.status == NumberParseStatus::Overflow,
          "a number beyond the Single range is an overflow");
  } else {
    Check(parse.status == NumberParseStatus::Value, "a plain decimal number is taken");
    Check(parse.value == expected, "the nearest Single of the nearest double");
  }
  std::string spaced;
  for (char c : line) (spaced += c) += ' ';
  Check(Same(ParseNumber(spaced), parse), "blanks inside a decimal number are ignored");
  Check(Same(ParseNumber(line + "!"), parse) && Same(ParseNumber(line + " #"), parse),
        "the suffixes ! and # change nothing");
  if (plain->integer && !std::isinf(expected)) {
    const bool fits = expected >= -32768 && expected <= 32767;
    const NumberParse integer = ParseNumber(line + "%");
    Check(fits ? Same(integer, parse) : integer.status == NumberParseStatus::TypeMismatch,
          "the suffix % takes integers from -32768 to 32767");
  }
  return 0;
}
