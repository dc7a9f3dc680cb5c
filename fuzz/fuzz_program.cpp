// The whole program fed bytes as piped standard input gives them, with no picture: it must end
// through one of its ways out (the console's EndProgram, which Run catches), keep the text cursor
// and the cursor mark on the grid, and hand over no line longer than 255 characters. A hang is
// found by libFuzzer's timeout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calculator/calculator.h"
#include "console/console.h"
#include "console/number_parse.h"
#include "fuzz/fuzz_support.h"

namespace kryvon::fuzz {

// Every line that the editor hands over reaches one of the two parses. The linker sends the
// console's calls of them here (-Wl,--wrap=SYMBOL, see CMakeLists.txt), so each line is checked on
// its way.
NumberParse RealParseNumber(std::string_view line) __asm__(
    "__real__ZN6kryvon11ParseNumberESt17basic_string_viewIcSt11char_traitsIcEE");
std::optional<Text> RealParseTextAnswer(std::string_view line) __asm__(
    "__real__ZN6kryvon15ParseTextAnswerB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE");
NumberParse CheckedParseNumber(std::string_view line) __asm__(
    "__wrap__ZN6kryvon11ParseNumberESt17basic_string_viewIcSt11char_traitsIcEE");
std::optional<Text> CheckedParseTextAnswer(std::string_view line) __asm__(
    "__wrap__ZN6kryvon15ParseTextAnswerB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE");

NumberParse CheckedParseNumber(std::string_view line) {
  Check(line.size() <= kMaxLineLength, "a typed number holds at most 255 characters");
  return RealParseNumber(line);
}

std::optional<Text> CheckedParseTextAnswer(std::string_view line) {
  Check(line.size() <= kMaxLineLength, "a typed answer holds at most 255 characters");
  return RealParseTextAnswer(line);
}

}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  FuzzKeys keys;
  for (std::size_t i = 0; i < size; ++i) keys.Add(KeyFromPipedByte(data[i]));
  FuzzWatch watch;
  Console console(keys, {&watch});
  keys.Watch(console.screen());
  Calculator(console).Run();  // returns once EndProgram ended the program; anything else escapes
  CheckCursorOnGrid(console.screen());
  return 0;
}
