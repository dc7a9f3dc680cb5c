// SPDX-License-Identifier: MIT
// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kryvon {

// The Unicode character shown by a code page 437 byte (0 and 255 show as blanks: U+0020, U+00A0;
// 1 to 31 and 127 are the graphic symbols).
char32_t UnicodeFromCp437(std::uint8_t byte);

// The code page 437 byte for a Unicode character, if it has one. Both the control-picture symbols
// and the ordinary ASCII characters map to their bytes; U+0000..U+001F give nothing.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t character);

// Appends a character to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace kryvon
