// SPDX-License-Identifier: MIT
// Text from outside (a setting, a folder name, a failure's reason) quoted in a message: printable
// ASCII as it is, every other byte as \xNN, so that nothing reaches the terminal as a control.
#include "platform/posix/message.h"

#include <gtest/gtest.h>

#include <string>

namespace kryvon {
namespace {

TEST(Printable, EscapesEveryByteOutsidePrintableAscii) {
  struct Case {
    std::string text, printable;
  };
  const Case cases[] = {
      {"KRYVON_DISPLAY=web", "KRYVON_DISPLAY=web"},
      {" ~", " ~"},  // the first and the last printable byte
      {"\x1f", "\\x1f"},
      {"\x7f", "\\x7f"},  // DEL is no printable character
      {"\x1b[2J", "\\x1b[2J"},
      {"a\nb\r", "a\\x0ab\\x0d"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\xc3\xa9\xff", "\\xc3\\xa9\\xff"},  // UTF-8 too: the terminal's decoding is unknown
      {"C:\\x41", "C:\\\\x41"},             // a backslash, so that \xNN reads one way only
  };
  for (const Case& each : cases) {
    EXPECT_EQ(Printable(each.text), each.printable) << ::testing::PrintToString(each.text);
  }
}

}  // namespace
}  // namespace kryvon
