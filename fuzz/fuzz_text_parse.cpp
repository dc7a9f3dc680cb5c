// SPDX-License-Identifier: MIT
// The text parse and the byte order of texts, against the rules they follow.
//
// Input: the whole input is the typed line; its two halves are the two texts compared.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/text_parse.h"
#include "fuzz/fuzz_support.h"

namespace kryvon::fuzz {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The answer a line gives, rule by rule: a quoted answer runs to the closing quote (or the end of
// the line) and only blanks may follow it; an unquoted one is the line without its outer blanks,
// and a comma makes it a second answer.
std::optional<std::string_view> ExpectedAnswer(std::string_view line) {
  const std::string_view answer = TrimBlanks(line);
  if (!answer.empty() && answer.front() == '"') {
    const std::string_view inside = line.substr(line.find('"') + 1);
    const std::size_t close = inside.find('"');
    if (close == std::string_view::npos) return inside;
    if (!TrimBlanks(inside.substr(close + 1)).empty()) return std::nullopt;
    return inside.substr(0, close);
  }
  if (answer.find(',') != std::string_view::npos) return std::nullopt;
  return answer;
}

int ExpectedOrder(std::string_view a, std::string_view b) {
  const auto as_byte = [](char c) { return static_cast<unsigned char>(c); };
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (as_byte(a[i]) != as_byte(b[i])) return as_byte(a[i]) < as_byte(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const std::optional<Text> answer = ParseTextAnswer(line);
  const std::optional<std::string_view> expected = ExpectedAnswer(line);
  Check(answer.has_value() == expected.has_value(),
        "a line is taken exactly when the rules take it");
  if (answer) Check(*answer == *expected, "the answer is the one the rules give");

  const std::string_view a = line.substr(0, size / 2);
  const std::string_view b = line.substr(size / 2);
  const int order = CompareText(a, b);
  Check(order == ExpectedOrder(a, b), "texts are ordered byte by byte, the shorter first on a tie");
  Check(CompareText(b, a) == -order, "the order is antisymmetric");
  Check(CompareText(a, a) == 0, "a text equals itself");
  return 0;
}
