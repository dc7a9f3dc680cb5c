// SPDX-License-Identifier: MIT
#include "platform/terminal/key_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

constexpr char kEsc = '\x1b';
// Longer unfinished sequences are garbage: they are dropped rather than held forever.
constexpr std::size_t kLongestSequence = 64;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
  explicit Modifiers(int parameter = 1) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    shift = bits & 1;
    alt = (bits & 2) || (bits & 8);
    ctrl = bits & 4;
  }
  bool any() const { return shift || alt || ctrl; }
};

using enum KeyKind;

// The final letters shared by CSI and SS3 ("ESC [ A", "ESC [ 1 ; 5 A", "ESC O A").
constexpr KeyRow<char> kLetterKeys[] = {
    {'A', Key::Of(Up), Key::Of(Other)},
    {'B', Key::Of(Down), Key::Of(Other)},
    {'C', Key::Of(Right), Key::Of(CtrlRight)},
    {'D', Key::Of(Left), Key::Of(CtrlLeft)},
    {'H', Key::Of(Home), Key::Of(CtrlHome)},
    {'F', Key::Of(End), Key::Of(CtrlEnd)},
    {'P', FunctionKey(1), ModifiedFunctionKey(1)},
    {'Q', FunctionKey(2), ModifiedFunctionKey(2)},
    {'R', FunctionKey(3), ModifiedFunctionKey(3)},
    {'S', FunctionKey(4), ModifiedFunctionKey(4)},
};

// "CSI n ~" ("ESC [ 3 ~", "ESC [ 3 ; 5 ~"): the editing block and the function keys of xterm, the
// Linux console, rxvt.
constexpr KeyRow<int> kTildeKeys[] = {
    {1, Key::Of(Home), Key::Of(CtrlHome)},
    {2, Key::Of(Insert), Key::Of(Other)},
    {3, Key::Of(Delete), Key::Of(Other)},
    {4, Key::Of(End), Key::Of(CtrlEnd)},
    {5, Key::Of(PageUp), Key::Of(CtrlPageUp)},
    {6, Key::Of(PageDown), Key::Of(CtrlPageDown)},
    {7, Key::Of(Home), Key::Of(CtrlHome)},
    {8, Key::Of(End), Key::Of(CtrlEnd)},
    {11, FunctionKey(1), ModifiedFunctionKey(1)},
    {12, FunctionKey(2), ModifiedFunctionKey(2)},
    {13, FunctionKey(3), ModifiedFunctionKey(3)},
    {14, FunctionKey(4), ModifiedFunctionKey(4)},
    {15, FunctionKey(5), ModifiedFunctionKey(5)},
    {17, FunctionKey(6), ModifiedFunctionKey(6)},
    {18, FunctionKey(7), ModifiedFunctionKey(7)},
    {19, FunctionKey(8), ModifiedFunctionKey(8)},
    {20, FunctionKey(9), ModifiedFunctionKey(9)},
    {21, FunctionKey(10), ModifiedFunctionKey(10)},
    {23, FunctionKey(11), ModifiedFunctionKey(11)},
    {24, FunctionKey(12), ModifiedFunctionKey(12)},
    // F13..F20 of the Linux console and rxvt are Shift with F3..F10.
    {25, ModifiedFunctionKey(3), ModifiedFunctionKey(3)},
    {26, ModifiedFunctionKey(4), ModifiedFunctionKey(4)},
    {28, ModifiedFunctionKey(5), ModifiedFunctionKey(5)},
    {29, ModifiedFunctionKey(6), ModifiedFunctionKey(6)},
    {31, ModifiedFunctionKey(7), ModifiedFunctionKey(7)},
    {32, ModifiedFunctionKey(8), ModifiedFunctionKey(8)},
    {33, ModifiedFunctionKey(9), ModifiedFunctionKey(9)},
    {34, ModifiedFunctionKey(10), ModifiedFunctionKey(10)},
};

// The Linux console's F1..F5 ("ESC [ [ A"), which take no modifiers.
// clang-format off
constexpr KeyRow<char> kLinuxConsoleKeys[] = {
    {'A', FunctionKey(1), FunctionKey(1)},
    {'B', FunctionKey(2), FunctionKey(2)},
    {'C', FunctionKey(3), FunctionKey(3)},
    {'D', FunctionKey(4), FunctionKey(4)},
    {'E', FunctionKey(5), FunctionKey(5)},
};
// clang-format on

// The keypad in application mode ("ESC O p"), which takes no modifiers.
// clang-format off
constexpr KeyRow<char> kKeypadKeys[] = {
    {'M', Key::Of(Enter), Key::Of(Enter)},
    {'X', Key::Char('='), Key::Char('=')},
    {'j', Key::Char('*'), Key::Char('*')},
    {'k', Key::Char('+'), Key::Char('+')},
    {'l', Key::Char(','), Key::Char(',')},
    {'m', Key::Char('-'), Key::Char('-')},
    {'n', Key::Char('.'), Key::Char('.')},
    {'o', Key::Char('/'), Key::Char('/')},
    {'p', Key::Char('0'), Key::Char('0')},
    {'q', Key::Char('1'), Key::Char('1')},
    {'r', Key::Char('2'), Key::Char('2')},
    {'s', Key::Char('3'), Key::Char('3')},
    {'t', Key::Char('4'), Key::Char('4')},
    {'u', Key::Char('5'), Key::Char('5')},
    {'v', Key::Char('6'), Key::Char('6')},
    {'w', Key::Char('7'), Key::Char('7')},
    {'x', Key::Char('8'), Key::Char('8')},
    {'y', Key::Char('9'), Key::Char('9')},
};
// clang-format on

// A key of the tables with xterm's modifiers. A function key with any of them is its modified
// form (the Ctrl column). With an editing key Alt delivers an extended code the editor does not
// know, Ctrl gives the Ctrl form and Shift alone leaves the key as it is.
template <typename Code>
Key WithModifiers(const KeyRow<Code>& row, Modifiers mods) {
  if (row.plain.kind == Function || row.plain.kind == ModifiedFunction) {
    return mods.any() ? row.with_ctrl : row.plain;
  }
  if (mods.alt) return Key::Of(Other);
  return mods.ctrl ? row.with_ctrl : row.plain;
}

// Finals that name a key of another final or of "~" with modifiers of their own (rxvt's):
// `code` is the key's code there (kFirstParameter: the sequence's first parameter), `modifiers`
// xterm's modifier parameter they stand for.
constexpr int kFirstParameter = -1;
enum class Table : std::uint8_t { Letters, Tildes };
struct AliasFinal {
  char final;
  Table table;
  int code;
  int modifiers;
};

constexpr AliasFinal kCsiAliases[] = {
    {'^', Table::Tildes, kFirstParameter, 5},  // Ctrl
    {'@', Table::Tildes, kFirstParameter, 6},  // Ctrl and Shift
    {'a', Table::Letters, 'A', 2},             // Shift with the arrows
    {'b', Table::Letters, 'B', 2},
    {'c', Table::Letters, 'C', 2},
    {'d', Table::Letters, 'D', 2},
};

constexpr AliasFinal kSs3Aliases[] = {
    {'a', Table::Letters, 'A', 5},  // Ctrl with the arrows
    {'b', Table::Letters, 'B', 5},
    {'c', Table::Letters, 'C', 5},
    {'d', Table::Letters, 'D', 5},
};

// The key of `code` in `table` with `mods`, or Other when the table has no such code.
Key TableKey(Table table, int code, Modifiers mods) {
  if (table == Table::Tildes) {
    const KeyRow<int>* row = FindKeyRow<int>(kTildeKeys, code);
    return row ? WithModifiers(*row, mods) : Key::Of(Other);
  }
  const KeyRow<char>* row = FindKeyRow<char>(kLetterKeys, static_cast<char>(code));
  return row ? WithModifiers(*row, mods) : Key::Of(Other);
}

// The key of an alias final, or null when `final` is none of `aliases`.
std::optional<Key> AliasKey(std::span<const AliasFinal> aliases, char final, int first_parameter) {
  for (const AliasFinal& alias : aliases) {
    if (alias.final != final) continue;
    const int code = alias.code == kFirstParameter ? first_parameter : alias.code;
    return TableKey(alias.table, code, Modifiers(alias.modifiers));
  }
  return std::nullopt;
}

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';' || c == ':') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < 100000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

bool IsAltCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '=';
}

}  // namespace

TerminalKeymap TerminalKeyRows() {
  return {kLetterKeys, kTildeKeys, kLinuxConsoleKeys, kKeypadKeys};
}

void TerminalKeyParser::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::size_t at = 0;
  while (at < held_.size()) {
    const std::size_t used = DecodeOne(std::string_view(held_).substr(at));
    if (used == 0) break;
    at += used;
  }
  held_.erase(0, at);
}

void TerminalKeyParser::Flush() {
  if (held_.empty()) return;
  if (held_[0] == kEsc) {
    if (held_.size() == 1) {
      Emit(Key::Of(KeyKind::Escape));
    } else if (held_.size() == 2 && IsAltCharacter(held_[1])) {
      Emit(Key::Of(KeyKind::Alt, static_cast<std::uint8_t>(held_[1])));  // Alt-O
    } else {
      Emit(Key::Of(KeyKind::Other));
    }
  }
  // An unfinished UTF-8 character is dropped.
  held_.clear();
}

bool TerminalKeyParser::Holds(KeyKind kind) const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [kind](const Key& key) { return key.kind == kind; });
}

Key TerminalKeyParser::TakeKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeyParser::Emit(Key key) {
  // A paste is text only: whatever else it holds is dropped.
  if (in_paste_ && key.kind != KeyKind::Character) return;
  keys_.push_back(key);
}

std::size_t TerminalKeyParser::DecodeOne(std::string_view bytes) {
  const auto byte = static_cast<std::uint8_t>(bytes[0]);
  if (byte == 0x1b) return DecodeEscape(bytes);
  if (byte >= 0x80) return DecodeUtf8(bytes);
  if (byte >= 32 && byte < 127) {
    Emit(Key::Char(byte));
  } else if (in_paste_) {
    // Control characters inside a paste are dropped.
  } else if (byte == 127) {
    Emit(Key::Of(KeyKind::Backspace));  // what terminals send for the Backspace key
  } else if (byte == 0) {
    Emit(Key::Of(KeyKind::Ctrl2));  // Ctrl-2 and Ctrl-Space
  } else {
    Emit(KeyFromByte(byte));
  }
  return 1;
}

std::size_t TerminalKeyParser::DecodeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const char next = bytes[1];
  if (next == '[') return DecodeCsi(bytes);
  if (next == 'O') return DecodeSs3(bytes);
  if (IsAltCharacter(next)) {
    Emit(Key::Of(KeyKind::Alt, static_cast<std::uint8_t>(next)));
    return 2;
  }
  if (next > 32 && next < 127) {
    Emit(Key::Of(KeyKind::Other));  // Alt with some other character
    return 2;
  }
  // Esc, then a key of its own (another Esc, a control byte, a space, a UTF-8 character).
  Emit(Key::Of(KeyKind::Escape));
  return 1;
}

std::size_t TerminalKeyParser::DecodeCsi(std::string_view bytes) {
  if (bytes.size() < 3) return 0;
  if (bytes[2] == '[') {  // Linux console F1..F5: "ESC [ [ A" to "ESC [ [ E"
    if (bytes.size() < 4) return 0;
    const KeyRow<char>* row = FindKeyRow<char>(kLinuxConsoleKeys, bytes[3]);
    Emit(row ? row->plain : Key::Of(Other));
    return 4;
  }
  std::size_t at = 2;
  while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
  const std::string_view parameters = bytes.substr(2, at - 2);
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
  if (at == bytes.size()) {
    if (bytes.size() < kLongestSequence) return 0;
    Emit(Key::Of(KeyKind::Other));
    return bytes.size();
  }
  const char final = bytes[at];
  if (final < 0x40 || final > 0x7E) {
    // A control byte broke the sequence off: the sequence is dropped, the byte is a key.
    Emit(Key::Of(KeyKind::Other));
    return at;
  }
  const bool private_form = !parameters.empty() && parameters[0] >= '<';
  const bool intermediates = at > 2 + parameters.size();
  if (private_form || intermediates) {
    Emit(Key::Of(KeyKind::Other));
    return at + 1;
  }
  const std::vector<int> values = Parameters(parameters);
  if (final == '~' && (values[0] == 200 || values[0] == 201)) {
    in_paste_ = values[0] == 200;  // the start and end marks of a bracketed paste
    return at + 1;
  }
  const Modifiers mods(values.size() > 1 ? values[1] : 1);
  if (final == '~') {
    Emit(TableKey(Table::Tildes, values[0], mods));
  } else if (final == 'Z') {
    Emit(Key::Of(ShiftTab));
  } else if (const std::optional<Key> alias = AliasKey(kCsiAliases, final, values[0])) {
    Emit(*alias);
  } else {
    Emit(TableKey(Table::Letters, final, mods));
  }
  return at + 1;
}

std::size_t TerminalKeyParser::DecodeSs3(std::string_view bytes) {
  std::size_t at = 2;
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) ++at;
  if (at == bytes.size()) {
    if (bytes.size() < kLongestSequence) return 0;
    Emit(Key::Of(KeyKind::Other));
    return bytes.size();
  }
  const char final = bytes[at];
  if (final < 0x40 || final > 0x7E) {
    Emit(Key::Of(KeyKind::Other));
    return at;
  }
  // Old xterms put the modifier alone before the letter ("ESC O 5 P").
  const std::vector<int> values = Parameters(bytes.substr(2, at - 2));
  const Modifiers mods(values.back());
  if (const KeyRow<char>* row = FindKeyRow<char>(kLetterKeys, final)) {
    Emit(WithModifiers(*row, mods));
  } else if (const std::optional<Key> alias = AliasKey(kSs3Aliases, final, values[0])) {
    Emit(*alias);
  } else if (const KeyRow<char>* keypad = FindKeyRow<char>(kKeypadKeys, final)) {
    Emit(keypad->plain);
  } else {
    Emit(Key::Of(Other));
  }
  return at + 1;
}

std::size_t TerminalKeyParser::DecodeUtf8(std::string_view bytes) {
  const Utf8Decoded decoded = kryvon::DecodeUtf8(bytes);
  switch (decoded.status) {
    case Utf8Decoded::Status::Incomplete:
      return 0;
    case Utf8Decoded::Status::Invalid:
      return decoded.length;  // dropped; a byte that broke a sequence off is decoded anew
    case Utf8Decoded::Status::Character:
      break;
  }
  // A character without a code page 437 byte is ignored, and so are the control pictures: they
  // would stand for editing keys.
  if (auto code = TypedCharacterCode(decoded.character)) Emit(Key::Char(*code));
  return decoded.length;
}

}  // namespace kryvon
