// SPDX-License-Identifier: MIT
#include "platform/web/dom_keymap.h"

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

using enum KeyKind;

// The key presses that are keys of their own, by KeyboardEvent.key. Ctrl with a letter is the
// control byte it types (below), and Shift only makes Tab a Shift-Tab.
constexpr KeyRow<std::string_view> kDomKeys[] = {
    {"Enter", Key::Of(Enter), Key::Of(CtrlJ)},  // Ctrl+Enter sends a line feed
    {"Backspace", Key::Of(Backspace), Key::Of(Backspace)},
    {"Escape", Key::Of(Escape), Key::Of(Escape)},
    {"Tab", Key::Of(Tab), Key::Of(Other)},
    {"ArrowLeft", Key::Of(Left), Key::Of(CtrlLeft)},
    {"ArrowRight", Key::Of(Right), Key::Of(CtrlRight)},
    {"Home", Key::Of(Home), Key::Of(CtrlHome)},
    {"End", Key::Of(End), Key::Of(CtrlEnd)},
    {"PageUp", Key::Of(PageUp), Key::Of(CtrlPageUp)},
    {"PageDown", Key::Of(PageDown), Key::Of(CtrlPageDown)},
    {"ArrowUp", Key::Of(Up), Key::Of(Other)},
    {"ArrowDown", Key::Of(Down), Key::Of(Other)},
    {"Insert", Key::Of(Insert), Key::Of(Other)},
    {"Delete", Key::Of(Delete), Key::Of(Other)},
    {"Pause", Key::Of(Other), Key::Of(Break)},
    {"Cancel", Key::Of(Break), Key::Of(Break)},  // Ctrl+Break, as some systems name it
    {"PrintScreen", Key::Of(Other), Key::Of(CtrlPrintScreen)},
    // The symbols whose Ctrl forms are control codes too; alone they type text.
    {"[", Key::Of(Other), Key::Of(Escape)},  // Ctrl-[ is the Esc code
    {"\\", Key::Of(Other), Key::Of(Right)},
    {"]", Key::Of(Other), Key::Of(Left)},
    {"2", Key::Of(Other), Key::Of(Ctrl2)},
    {"@", Key::Of(Other), Key::Of(Ctrl2)},
    {"6", Key::Of(Other), Key::Of(CtrlCaret)},
    {"^", Key::Of(Other), Key::Of(CtrlCaret)},
    {"-", Key::Of(Other), Key::Of(CtrlUnderscore)},
    {"_", Key::Of(Other), Key::Of(CtrlUnderscore)},
    {" ", Key::Of(Other), Key::Char(' ')},
    // Any modifier makes a function key a modified one (the Ctrl column).
    {"F1", FunctionKey(1), ModifiedFunctionKey(1)},
    {"F2", FunctionKey(2), ModifiedFunctionKey(2)},
    {"F3", FunctionKey(3), ModifiedFunctionKey(3)},
    {"F4", FunctionKey(4), ModifiedFunctionKey(4)},
    {"F5", FunctionKey(5), ModifiedFunctionKey(5)},
    {"F6", FunctionKey(6), ModifiedFunctionKey(6)},
    {"F7", FunctionKey(7), ModifiedFunctionKey(7)},
    {"F8", FunctionKey(8), ModifiedFunctionKey(8)},
    {"F9", FunctionKey(9), ModifiedFunctionKey(9)},
    {"F10", FunctionKey(10), ModifiedFunctionKey(10)},
    {"F11", FunctionKey(11), ModifiedFunctionKey(11)},
    {"F12", FunctionKey(12), ModifiedFunctionKey(12)},
};

bool IsAltCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
}

}  // namespace

std::optional<Key> KeyFromDomKey(std::string_view name, int modifiers) {
  const bool altgr = (modifiers & kDomAltGraph) != 0;
  const bool ctrl = !altgr && (modifiers & kDomCtrl) != 0;
  const bool alt = !altgr && (modifiers & kDomAlt) != 0;
  const bool shift = (modifiers & kDomShift) != 0;
  const KeyRow<std::string_view>* row = FindKeyRow<std::string_view>(kDomKeys, name);
  // A letter names its key in the case that Shift and Caps Lock give it.
  char single = name.size() == 1 ? name[0] : '\0';
  if (single >= 'A' && single <= 'Z') single = static_cast<char>(single - 'A' + 'a');

  if (row && row->plain.kind == Function) return shift || ctrl || alt ? row->with_ctrl : row->plain;
  if (alt) {
    if (!ctrl && IsAltCharacter(single)) return Key::Of(Alt, static_cast<std::uint8_t>(single));
    return std::nullopt;
  }
  if (row) {
    if (name == "Tab" && shift && !ctrl) return Key::Of(ShiftTab);
    return KeyOrNothing(ctrl ? row->with_ctrl : row->plain);
  }
  // Ctrl with a letter: the control code it makes, read as a byte of piped input is.
  if (ctrl && single >= 'a' && single <= 'z') {
    return KeyFromByte(static_cast<std::uint8_t>(single - 'a' + 1));
  }
  return std::nullopt;
}

std::span<const KeyRow<std::string_view>> DomKeyRows() {
  return kDomKeys;
}

std::optional<Key> KeyFromTextCharacter(char32_t character) {
  if (auto code = TypedCharacterCode(character)) return Key::Char(*code);
  return std::nullopt;
}

}  // namespace kryvon
