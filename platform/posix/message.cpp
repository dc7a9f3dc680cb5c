// SPDX-License-Identifier: MIT
#include "platform/posix/message.h"

#include <unistd.h>

#include "platform/posix/write_all.h"

namespace kryvon {

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes from 128 up would be negative and index kHex out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      // Two digits, high half first: byte 27 gives 27 >> 4 = 1 and 27 & 15 = 11, so \x1b.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void ReportError(std::string_view line) {
  std::string text = "kryvon: ";
  text += line;
  text += '\n';
  WriteAll(STDERR_FILENO, text);
}

}  // namespace kryvon
