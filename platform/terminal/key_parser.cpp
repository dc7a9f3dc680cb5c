// SPDX-License-Identifier: MIT
#include "platform/terminal/key_parser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

constexpr char kEsc = '\x1b';
// Longer unfinished sequences are garbage: they are dropped rather than held forever.
constexpr std::size_t kLongestSequence = 64;

enum class Nav : std::uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown
};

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

Key NavKey(Nav nav, Modifiers mods) {
  // Alt with an editing key delivers an extended code the editor does not know.
  if (mods.alt) return Key::Of(KeyKind::Other);
  if (mods.ctrl) {
    switch (nav) {
      case Nav::Left:
        return Key::Of(KeyKind::CtrlLeft);
      case Nav::Right:
        return Key::Of(KeyKind::CtrlRight);
      case Nav::Home:
        return Key::Of(KeyKind::CtrlHome);
      case Nav::End:
        return Key::Of(KeyKind::CtrlEnd);
      case Nav::PageUp:
        return Key::Of(KeyKind::CtrlPageUp);
      case Nav::PageDown:
        return Key::Of(KeyKind::CtrlPageDown);
      default:
        return Key::Of(KeyKind::Other);
    }
  }
  // Shift alone leaves an editing key as it is.
  switch (nav) {
    case Nav::Up:
      return Key::Of(KeyKind::Up);
    case Nav::Down:
      return Key::Of(KeyKind::Down);
    case Nav::Left:
      return Key::Of(KeyKind::Left);
    case Nav::Right:
      return Key::Of(KeyKind::Right);
    case Nav::Home:
      return Key::Of(KeyKind::Home);
    case Nav::End:
      return Key::Of(KeyKind::End);
    case Nav::Insert:
      return Key::Of(KeyKind::Insert);
    case Nav::Delete:
      return Key::Of(KeyKind::Delete);
    case Nav::PageUp:
      return Key::Of(KeyKind::PageUp);
    case Nav::PageDown:
      return Key::Of(KeyKind::PageDown);
  }
  return Key::Of(KeyKind::Other);
}

Key FunctionKey(int number, Modifiers mods) {
  return Key::Of(mods.any() ? KeyKind::ModifiedFunction : KeyKind::Function,
                 static_cast<std::uint8_t>(number));
}

// The final letters shared by CSI and SS3: arrows, Home, End and F1..F4.
bool LetterKey(char final, Modifiers mods, Key& key) {
  switch (final) {
    case 'A':
      key = NavKey(Nav::Up, mods);
      return true;
    case 'B':
      key = NavKey(Nav::Down, mods);
      return true;
    case 'C':
      key = NavKey(Nav::Right, mods);
      return true;
    case 'D':
      key = NavKey(Nav::Left, mods);
      return true;
    case 'H':
      key = NavKey(Nav::Home, mods);
      return true;
    case 'F':
      key = NavKey(Nav::End, mods);
      return true;
    case 'P':
      key = FunctionKey(1, mods);
      return true;
    case 'Q':
      key = FunctionKey(2, mods);
      return true;
    case 'R':
      key = FunctionKey(3, mods);
      return true;
    case 'S':
      key = FunctionKey(4, mods);
      return true;
    default:
      return false;
  }
}

// "CSI n ~": the editing block and the function keys of xterm, the Linux console, rxvt.
Key TildeKey(int number, Modifiers mods) {
  switch (number) {
    case 1:
    case 7:
      return NavKey(Nav::Home, mods);
    case 2:
      return NavKey(Nav::Insert, mods);
    case 3:
      return NavKey(Nav::Delete, mods);
    case 4:
    case 8:
      return NavKey(Nav::End, mods);
    case 5:
      return NavKey(Nav::PageUp, mods);
    case 6:
      return NavKey(Nav::PageDown, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(number - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(number - 11, mods);
    case 23:
    case 24:
      return FunctionKey(number - 12, mods);
    // F13..F20 of the Linux console and rxvt are Shift with F3..F10.
    case 25:
    case 26:
      return FunctionKey(number - 22, Modifiers(2));
    case 28:
    case 29:
      return FunctionKey(number - 23, Modifiers(2));
    case 31:
    case 32:
    case 33:
    case 34:
      return FunctionKey(number - 24, Modifiers(2));
    default:
      return Key::Of(KeyKind::Other);
  }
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
    const char final = bytes[3];
    Emit(final >= 'A' && final <= 'E' ? FunctionKey(final - 'A' + 1, Modifiers())
                                      : Key::Of(KeyKind::Other));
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
  const Modifiers mods(values.size() > 1 ? values[1] : 1);
  Key key;
  switch (final) {
    case '~':
      if (values[0] == 200) {
        in_paste_ = true;
        return at + 1;
      }
      if (values[0] == 201) {
        in_paste_ = false;
        return at + 1;
      }
      Emit(TildeKey(values[0], mods));
      break;
    // rxvt: "^" Ctrl, "$" Shift, "@" Ctrl and Shift with the "~" keys.
    case '^':
      Emit(TildeKey(values[0], Modifiers(5)));
      break;
    case '$':
      Emit(TildeKey(values[0], Modifiers(2)));
      break;
    case '@':
      Emit(TildeKey(values[0], Modifiers(6)));
      break;
    case 'Z':
      Emit(Key::Of(KeyKind::ShiftTab));
      break;
    // rxvt: Shift with the arrows.
    case 'a':
      Emit(NavKey(Nav::Up, Modifiers(2)));
      break;
    case 'b':
      Emit(NavKey(Nav::Down, Modifiers(2)));
      break;
    case 'c':
      Emit(NavKey(Nav::Right, Modifiers(2)));
      break;
    case 'd':
      Emit(NavKey(Nav::Left, Modifiers(2)));
      break;
    default:
      Emit(LetterKey(final, mods, key) ? key : Key::Of(KeyKind::Other));
      break;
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
  Key key;
  if (LetterKey(final, mods, key)) {
    Emit(key);
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the arrows
    static constexpr Nav kArrows[] = {Nav::Up, Nav::Down, Nav::Right, Nav::Left};
    Emit(NavKey(kArrows[final - 'a'], Modifiers(5)));
  } else if (final == 'M') {
    Emit(Key::Of(KeyKind::Enter));            // keypad Enter
  } else if (final >= 'j' && final <= 'y') {  // keypad in application mode
    static constexpr char kKeypad[] = "*+,-./0123456789";
    Emit(Key::Char(static_cast<std::uint8_t>(kKeypad[final - 'j'])));
  } else if (final == 'X') {
    Emit(Key::Char('='));
  } else {
    Emit(Key::Of(KeyKind::Other));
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
