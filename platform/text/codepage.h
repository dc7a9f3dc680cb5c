// SPDX-License-Identifier: MIT
// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kryvon {

// The Unicode character shown by a code page 437 byte (0 and 255 show as blanks: U+0020, U+00A0;
// 1 to 31 and 127 are the graphic symbols).
char32_t UnicodeFromCp437(std::uint8_t byte);

// The code page 437 byte for a Unicode character, if it has one. Both the control-picture symbols
// and the ordinary ASCII characters map to their bytes; U+0000..U+001F give nothing.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t character);

// The code a typed or pasted character enters into the line: its code page 437 byte, but nothing
// for the controls (C0 and C1) and for the pictures of the control codes (♪ is 13, ♀ is 12), which
// would put those codes into the line.
std::optional<std::uint8_t> TypedCharacterCode(char32_t character);

// Appends a character to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t character);

// The character at the start of UTF-8 text.
struct Utf8Decoded {
  enum class Status : std::uint8_t {
    Character,   // `character`, in `length` bytes
    Incomplete,  // the text ends inside the character: more bytes may complete it
    Invalid,     // `length` bytes that are no character (a stray byte, a sequence broken off by
                 // another lead byte, an overlong form, a code above U+10FFFF): skip them
  };
  Status status = Status::Invalid;
  char32_t character = 0;
  std::size_t length = 1;
};
Utf8Decoded DecodeUtf8(std::string_view bytes);  // `bytes` is not empty

}  // namespace kryvon
