// SPDX-License-Identifier: MIT
// The keys that line input tells apart, whatever device they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kryvon {

enum class KeyKind : std::uint8_t {
  Character,  // delivers `code`: printable 32..255 or one of the Ctrl letters that enter a code
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  Escape,
  Insert,
  Tab,
  CtrlT,  // switches the key-label line
  CtrlJ,
  Break,     // Ctrl-C, Ctrl-Break
  Function,  // F1..F12 alone; `code` is the number
  // Keys that only sound the bell.
  Up,
  Down,
  CtrlHome,
  CtrlPageDown,
  PageUp,
  PageDown,
  CtrlPageUp,
  ShiftTab,
  CtrlPrintScreen,
  Ctrl2,
  CtrlG,
  CtrlL,
  CtrlCaret,
  CtrlUnderscore,
  Alt,               // Alt with a letter, a digit, "-" or "="; `code` is that character
  ModifiedFunction,  // F1..F12 with Shift, Ctrl or Alt; `code` is the number
  Other,             // any other key that delivers no character: ignored
  // Not keys: what a key source reports instead of one.
  EndOfInput,   // piped input is exhausted
  Quit,         // the window was closed, or the process was asked to end
  Interrupted,  // a signal ended the wait before a key came; its request is read instead
                // (the last kind: tables indexed by kind end with it)
};

// Whether a table of rows with a `kind` has one row per kind, in the enum's order, so that a kind
// is the index of its row.
template <typename Row, std::size_t N>
constexpr bool OneRowPerKind(const Row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].kind) != i) return false;
  }
  return N == static_cast<std::size_t>(KeyKind::Interrupted) + 1;
}

// The kind's name as written here ("CtrlPageDown"), for messages and test output.
std::string_view ToString(KeyKind kind);

struct Key {
  KeyKind kind = KeyKind::Other;
  std::uint8_t code = 0;

  static constexpr Key Char(std::uint8_t c) { return Key{KeyKind::Character, c}; }
  static constexpr Key Of(KeyKind k, std::uint8_t c = 0) { return Key{k, c}; }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// One row of a device's keymap, in the same column order for every device (the terminal's
// sequences, the window's SDL keycodes, the web page's key names): the code the device names the
// key by, the key alone and the key with Ctrl. Other in a column: that press is no key.
template <typename Code>
struct KeyRow {
  Code code;
  Key plain;
  Key with_ctrl;
};

// A row's column as a device reports the press: Other is no key.
constexpr std::optional<Key> KeyOrNothing(Key column) {
  if (column.kind == KeyKind::Other) return std::nullopt;
  return column;
}

// The function keys' rows: F1..F12 alone, and with a modifier.
constexpr Key FunctionKey(std::uint8_t number) {
  return Key::Of(KeyKind::Function, number);
}
constexpr Key ModifiedFunctionKey(std::uint8_t number) {
  return Key::Of(KeyKind::ModifiedFunction, number);
}

// The row of `code`, or null when the device has no row for it.
template <typename Code>
constexpr const KeyRow<Code>* FindKeyRow(std::span<const KeyRow<Code>> rows, Code code) {
  for (const KeyRow<Code>& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The key that a control byte or character byte typed at a keyboard stands for: 13 is Enter,
// 10 Ctrl-J, 8 Backspace, 9 Tab, 27 Esc, 3 a break, 0 enters byte 254, the Ctrl letters keep their
// editing roles and every other byte is a character key.
Key KeyFromByte(std::uint8_t byte);

// The key that a byte of piped input stands for: as typed, except that a line feed does nothing,
// so that lines ending in carriage return and line feed read like lines ending in carriage return.
Key KeyFromPipedByte(std::uint8_t byte);

}  // namespace kryvon
