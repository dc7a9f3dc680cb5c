// SPDX-License-Identifier: MIT
#include "platform/web/dom_keymap.h"

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

struct NamedKey {
  std::string_view name;
  KeyKind plain;
  KeyKind with_ctrl;  // Other: the Ctrl form has no use
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", KeyKind::Enter, KeyKind::CtrlJ},  // Ctrl+Enter sends a line feed
    {"Backspace", KeyKind::Backspace, KeyKind::Backspace},
    {"Escape", KeyKind::Escape, KeyKind::Escape},
    {"ArrowLeft", KeyKind::Left, KeyKind::CtrlLeft},
    {"ArrowRight", KeyKind::Right, KeyKind::CtrlRight},
    {"Home", KeyKind::Home, KeyKind::CtrlHome},
    {"End", KeyKind::End, KeyKind::CtrlEnd},
    {"PageUp", KeyKind::PageUp, KeyKind::CtrlPageUp},
    {"PageDown", KeyKind::PageDown, KeyKind::CtrlPageDown},
    {"ArrowUp", KeyKind::Up, KeyKind::Other},
    {"ArrowDown", KeyKind::Down, KeyKind::Other},
    {"Insert", KeyKind::Insert, KeyKind::Other},
    {"Delete", KeyKind::Delete, KeyKind::Other},
    {"Pause", KeyKind::Other, KeyKind::Break},
    {"Cancel", KeyKind::Break, KeyKind::Break},  // Ctrl+Break, as some systems name it
    {"PrintScreen", KeyKind::Other, KeyKind::CtrlPrintScreen},
};

// Ctrl with a printable character: the control code it makes, read as a byte of piped input is.
std::optional<Key> CtrlCharacter(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return KeyFromByte(static_cast<std::uint8_t>(c - 'a' + 1));
  switch (c) {
    case '[':
      return Key::Of(KeyKind::Escape);
    case '\\':
      return Key::Of(KeyKind::Right);
    case ']':
      return Key::Of(KeyKind::Left);
    case '2':
    case '@':
      return Key::Of(KeyKind::Ctrl2);
    case '6':
    case '^':
      return Key::Of(KeyKind::CtrlCaret);
    case '-':
    case '_':
      return Key::Of(KeyKind::CtrlUnderscore);
    case ' ':
      return Key::Char(' ');
    default:
      return std::nullopt;
  }
}

bool IsAltCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
}

// "F1" to "F12": the number, else 0.
int FunctionNumber(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 12 ? number : 0;
}

}  // namespace

std::optional<Key> KeyFromDomKey(std::string_view name, int modifiers) {
  const bool altgr = (modifiers & kDomAltGraph) != 0;
  const bool ctrl = !altgr && (modifiers & kDomCtrl) != 0;
  const bool alt = !altgr && (modifiers & kDomAlt) != 0;
  const bool shift = (modifiers & kDomShift) != 0;

  if (const int number = FunctionNumber(name)) {
    const bool modified = shift || ctrl || alt;
    return Key::Of(modified ? KeyKind::ModifiedFunction : KeyKind::Function,
                   static_cast<std::uint8_t>(number));
  }
  const bool single = name.size() == 1;
  if (alt) {
    char c = single ? name[0] : '\0';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!ctrl && IsAltCharacter(c)) return Key::Of(KeyKind::Alt, static_cast<std::uint8_t>(c));
    return std::nullopt;
  }
  if (name == "Tab") {
    if (ctrl) return std::nullopt;
    return Key::Of(shift ? KeyKind::ShiftTab : KeyKind::Tab);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name != name) continue;
    const KeyKind kind = ctrl ? key.with_ctrl : key.plain;
    if (kind == KeyKind::Other) return std::nullopt;
    return Key::Of(kind);
  }
  if (ctrl && single) return CtrlCharacter(name[0]);
  return std::nullopt;
}

std::optional<Key> KeyFromTextCharacter(char32_t character) {
  if (auto code = TypedCharacterCode(character)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace kryvon
