// SPDX-License-Identifier: MIT
// Basic types shared by every console operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kryvon {

// Every number the calculator reads, stores and prints.
using Single = float;

// Exact integer arithmetic beyond 64 bits (GCC and Clang on every 64-bit target and WebAssembly).
__extension__ typedef unsigned __int128 Uint128;

// std::bit_cast, which not every standard library has yet (the WebAssembly build's lacks it).
template <typename To, typename From>
constexpr To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

// A text is a byte string; each byte is shown with its code page 437 glyph.
using Text = std::string;

// How a printed item ends.
enum class Ending : std::uint8_t { NewLine, Stay, Comma };

// What line input does after Enter: nothing, or a new line.
enum class EntryForm : std::uint8_t { SameLine, NewLine };

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;
inline constexpr int kPendingColumn = kColumns + 1;
// The last row that text scrolls in; row 25 stays put.
inline constexpr int kViewportLastRow = 24;
inline constexpr int kMaxLineLength = 255;

}  // namespace kryvon
