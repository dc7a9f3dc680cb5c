// SPDX-License-Identifier: MIT
#include "console/text_parse.h"

#include <algorithm>

namespace kryvon {

namespace {
constexpr char kBlank = ' ';
constexpr char kQuote = '"';

bool OnlyBlanks(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c == kBlank; });
}
}  // namespace

std::optional<Text> ParseTextAnswer(std::string_view line) {
  const std::size_t start = line.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return Text{};
  std::string_view rest = line.substr(start);

  if (rest.front() == kQuote) {
    rest.remove_prefix(1);
    const std::size_t close = rest.find(kQuote);
    // Without a closing quote the answer runs to the end of the line.
    if (close == std::string_view::npos) return Text(rest);
    if (!OnlyBlanks(rest.substr(close + 1))) return std::nullopt;
    return Text(rest.substr(0, close));
  }

  // A comma starts a second answer, which has no target.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  const std::size_t last = rest.find_last_not_of(kBlank);
  return Text(rest.substr(0, last + 1));
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kryvon
