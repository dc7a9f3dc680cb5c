// SPDX-License-Identifier: MIT
// What a terminal receives, checked byte by byte. Header only, for the tests and the fuzz targets.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kryvon::testing {

// What is wrong with the bytes a terminal received, or empty: every escape sequence (CSI, or Esc
// with one character) is whole, and the text between them is whole UTF-8.
inline std::string BrokenSequences(std::string_view bytes) {
  std::size_t at = 0;
  auto where = [&bytes](std::size_t position) {
    const std::size_t from = position < 16 ? 0 : position - 16;
    std::string shown;
    for (char c : bytes.substr(from, 40)) {
      if (static_cast<unsigned char>(c) < 32) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
        shown += code;
      } else {
        shown += c;
      }
    }
    return " at byte " + std::to_string(position) + ": " + shown;
  };
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1b) {
      if (at + 1 >= bytes.size()) return "a lone Esc at the end" + where(at);
      if (bytes[at + 1] != '[') {
        const auto next = static_cast<unsigned char>(bytes[at + 1]);
        if (next < 0x20 || next > 0x7e) return "Esc without its character" + where(at);
        at += 2;
        continue;
      }
      std::size_t end = at + 2;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
      if (end >= bytes.size() || bytes[end] < 0x40 || bytes[end] > 0x7e)
        return "an escape sequence cut off" + where(at);
      at = end + 1;
      continue;
    }
    std::size_t length = 1;
    if (byte >= 0xf0) {
      length = 4;
    } else if (byte >= 0xe0) {
      length = 3;
    } else if (byte >= 0xc0) {
      length = 2;
    } else if (byte >= 0x80) {
      return "a UTF-8 character cut off" + where(at);
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (at + k >= bytes.size() || (static_cast<unsigned char>(bytes[at + k]) & 0xc0) != 0x80)
        return "a UTF-8 character cut off" + where(at);
    }
    at += length;
  }
  return "";
}

}  // namespace kryvon::testing
