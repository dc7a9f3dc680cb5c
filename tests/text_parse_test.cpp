// SPDX-License-Identifier: MIT
#include "console/text_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kryvon {
namespace {

struct AnswerCase {
  std::string line;
  // Empty text is an answer in its own right, as for a bare quote; only nullopt stands for a
  // refused line.
  std::optional<Text> answer;  // nothing: "Redo from start"
};

// Outer blanks go from an unquoted answer but stay inside quotes, and only blanks may follow a
// closing quote. A comma outside quotes refuses the line.
TEST(ParseTextAnswerTest, Lines) {
  const std::vector<AnswerCase> cases = {
      {"", ""},
      {"     ", ""},
      {"3", "3"},
      {"  10  ", "10"},
      {"a b  c ", "a b  c"},
      {"\"  x, y  \"", "  x, y  "},
      {"  \"quoted\"   ", "quoted"},
      {"\"open to the end, ", "open to the end, "},
      {"\"\"", ""},
      {"\"", ""},
      {"\"a\"b", std::nullopt},
      {"\"a\" ,", std::nullopt},
      {"1,2", std::nullopt},
      {",", std::nullopt},
      {"abc ,", std::nullopt},
      {"a\"b\"", "a\"b\""},  // a quote inside an unquoted answer is an ordinary character
      {"\xC8\x01 z", "\xC8\x01 z"},
  };
  for (const AnswerCase& c : cases) {
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(ParseTextAnswer(c.line), c.answer) << "line [" << c.line << "]";
  }
}

struct OrderCase {
  std::string a;
  std::string b;
  // Exactly -1, 0 or 1, since the test compares the value and not just its sign.
  int order;
};

// The first differing byte decides, so "10" precedes "9" (49 against 57); a prefix precedes the
// longer text, even when only a zero byte follows.
TEST(CompareTextTest, ByteOrder) {
  const std::vector<OrderCase> cases = {
      {"", "", 0},
      {"", "1", -1},
      {"", std::string(1, '\0'), -1},
      {"1", "1", 0},
      {"10", "10", 0},
      {"10", "9", -1},
      {"1", "10", -1},
      {"1", "1.", -1},
      {"1.", "10", -1},  // the answers that sort between "1" and "10"
      {"1-5", "10", -1},
      {"2", "10", 1},
      {"\xC8", "A", 1},  // byte 200 against byte 65, unsigned
      {"A\xC8", "A\x7F", 1},
      {"abc", "abd", -1},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b), c.order) << "[" << c.a << "] vs [" << c.b << "]";
    // Swapping the operands must negate the result, so the table needs no mirrored rows.
    EXPECT_EQ(CompareText(c.b, c.a), -c.order) << "[" << c.b << "] vs [" << c.a << "]";
  }
}

}  // namespace
}  // namespace kryvon
