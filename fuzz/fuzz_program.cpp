// SPDX-License-Identifier: MIT
// The whole program fed bytes as piped standard input gives them, with no picture: it must end
// through one of its ways out (the console's EndProgram, which Run catches), keep the text cursor
// and the cursor mark on the grid, and hand over no line longer than 255 characters (checked at
// every key read and at the end, so every line the editor hands over is seen). A hang is found by
// libFuzzer's timeout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calculator/calculator.h"
#include "console/console.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  testing::ScriptedKeys keys;
  keys.AddBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzWatch watch;
  Console console(keys, {&watch});
  auto check = [&console, &keys] {
    CheckNoReadAfterTheEnd(keys);
    CheckCursorOnGrid(console.screen());
    Check(console.last_line().size() <= kMaxLineLength,
          "a typed line holds at most 255 characters");
  };
  keys.OnRead(check);
  Calculator(console).Run();  // returns once EndProgram ended the program; anything else escapes
  CheckCursorOnGrid(console.screen());
  Check(console.last_line().size() <= kMaxLineLength, "a typed line holds at most 255 characters");
  return 0;
}
