// SPDX-License-Identifier: MIT
#include "platform/window/keymap.h"

#include <algorithm>
#include <utility>

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

using enum KeyKind;

// The key presses that are keys of their own. Ctrl with a letter is the control byte it types
// (below), and Shift only makes Tab a Shift-Tab.
constexpr KeyRow<SDL_Keycode> kWindowKeys[] = {
    {SDLK_RETURN, Key::Of(Enter), Key::Of(CtrlJ)},  // Ctrl+Enter sends a line feed
    {SDLK_RETURN2, Key::Of(Enter), Key::Of(CtrlJ)},
    {SDLK_KP_ENTER, Key::Of(Enter), Key::Of(CtrlJ)},
    {SDLK_BACKSPACE, Key::Of(Backspace), Key::Of(Backspace)},
    {SDLK_ESCAPE, Key::Of(Escape), Key::Of(Escape)},
    {SDLK_TAB, Key::Of(Tab), Key::Of(Other)},
    {SDLK_LEFT, Key::Of(Left), Key::Of(CtrlLeft)},
    {SDLK_RIGHT, Key::Of(Right), Key::Of(CtrlRight)},
    {SDLK_HOME, Key::Of(Home), Key::Of(CtrlHome)},
    {SDLK_END, Key::Of(End), Key::Of(CtrlEnd)},
    {SDLK_PAGEUP, Key::Of(PageUp), Key::Of(CtrlPageUp)},
    {SDLK_PAGEDOWN, Key::Of(PageDown), Key::Of(CtrlPageDown)},
    {SDLK_UP, Key::Of(Up), Key::Of(Other)},
    {SDLK_DOWN, Key::Of(Down), Key::Of(Other)},
    {SDLK_INSERT, Key::Of(Insert), Key::Of(Other)},
    {SDLK_DELETE, Key::Of(Delete), Key::Of(Other)},
    {SDLK_PAUSE, Key::Of(Other), Key::Of(Break)},
    {SDLK_PRINTSCREEN, Key::Of(Other), Key::Of(CtrlPrintScreen)},
    // The symbols whose Ctrl forms are control codes too; alone they type text.
    {SDLK_LEFTBRACKET, Key::Of(Other), Key::Of(Escape)},  // Ctrl-[ is the Esc code
    {SDLK_BACKSLASH, Key::Of(Other), Key::Of(Right)},
    {SDLK_RIGHTBRACKET, Key::Of(Other), Key::Of(Left)},
    {SDLK_2, Key::Of(Other), Key::Of(Ctrl2)},
    {SDLK_AT, Key::Of(Other), Key::Of(Ctrl2)},
    {SDLK_6, Key::Of(Other), Key::Of(CtrlCaret)},
    {SDLK_CARET, Key::Of(Other), Key::Of(CtrlCaret)},
    {SDLK_MINUS, Key::Of(Other), Key::Of(CtrlUnderscore)},
    {SDLK_UNDERSCORE, Key::Of(Other), Key::Of(CtrlUnderscore)},
    {SDLK_SPACE, Key::Of(Other), Key::Char(' ')},
    // Any modifier makes a function key a modified one (the Ctrl column).
    {SDLK_F1, FunctionKey(1), ModifiedFunctionKey(1)},
    {SDLK_F2, FunctionKey(2), ModifiedFunctionKey(2)},
    {SDLK_F3, FunctionKey(3), ModifiedFunctionKey(3)},
    {SDLK_F4, FunctionKey(4), ModifiedFunctionKey(4)},
    {SDLK_F5, FunctionKey(5), ModifiedFunctionKey(5)},
    {SDLK_F6, FunctionKey(6), ModifiedFunctionKey(6)},
    {SDLK_F7, FunctionKey(7), ModifiedFunctionKey(7)},
    {SDLK_F8, FunctionKey(8), ModifiedFunctionKey(8)},
    {SDLK_F9, FunctionKey(9), ModifiedFunctionKey(9)},
    {SDLK_F10, FunctionKey(10), ModifiedFunctionKey(10)},
    {SDLK_F11, FunctionKey(11), ModifiedFunctionKey(11)},
    {SDLK_F12, FunctionKey(12), ModifiedFunctionKey(12)},
};

// With Num Lock off the keypad is a second set of editing keys.
// clang-format off
constexpr std::pair<SDL_Keycode, SDL_Keycode> kKeypadEditingKeys[] = {
    {SDLK_KP_7, SDLK_HOME},
    {SDLK_KP_8, SDLK_UP},
    {SDLK_KP_9, SDLK_PAGEUP},
    {SDLK_KP_4, SDLK_LEFT},
    {SDLK_KP_6, SDLK_RIGHT},
    {SDLK_KP_1, SDLK_END},
    {SDLK_KP_2, SDLK_DOWN},
    {SDLK_KP_3, SDLK_PAGEDOWN},
    {SDLK_KP_0, SDLK_INSERT},
    {SDLK_KP_PERIOD, SDLK_DELETE},
};
// clang-format on

SDL_Keycode KeypadAsEditingKey(SDL_Keycode sym) {
  for (const auto& [keypad, editing] : kKeypadEditingKeys) {
    if (keypad == sym) return editing;
  }
  return sym;
}

bool IsAltCharacter(SDL_Keycode sym) {
  return (sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9) ||
         sym == SDLK_MINUS || sym == SDLK_EQUALS;
}

// Ctrl and Shift held, and neither Alt nor AltGr.
bool CtrlShift(Uint16 mod) {
  return !AltGrHeld(mod) && (mod & KMOD_CTRL) != 0 && (mod & KMOD_SHIFT) != 0 &&
         (mod & KMOD_ALT) == 0;
}

}  // namespace

bool AltGrHeld(Uint16 mod) {
  return (mod & (KMOD_RALT | KMOD_MODE)) != 0;
}

bool TextAllowed(Uint16 mod) {
  return AltGrHeld(mod) || (mod & (KMOD_CTRL | KMOD_LALT)) == 0;
}

std::optional<Key> KeyFromKeyDown(const SDL_Keysym& keysym) {
  const Uint16 mod = keysym.mod;
  const bool altgr = AltGrHeld(mod);
  const bool ctrl = !altgr && (mod & KMOD_CTRL) != 0;
  const bool alt = !altgr && (mod & KMOD_LALT) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const SDL_Keycode sym = (mod & KMOD_NUM) == 0 ? KeypadAsEditingKey(keysym.sym) : keysym.sym;
  const KeyRow<SDL_Keycode>* row = FindKeyRow<SDL_Keycode>(kWindowKeys, sym);

  if (row && row->plain.kind == Function) {
    // Either Alt counts here, Right Alt (AltGr) too.
    const bool modified = (mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) != 0;
    return modified ? row->with_ctrl : row->plain;
  }
  if (alt) {
    if (!ctrl && IsAltCharacter(sym)) return Key::Of(Alt, static_cast<std::uint8_t>(sym));
    return std::nullopt;
  }
  if (row) {
    if (sym == SDLK_TAB && shift && !ctrl) return Key::Of(ShiftTab);
    return KeyOrNothing(ctrl ? row->with_ctrl : row->plain);
  }
  // A Ctrl letter is the control byte it types: an editing key or a code to enter.
  if (ctrl && sym >= SDLK_a && sym <= SDLK_z) {
    return KeyFromByte(static_cast<std::uint8_t>(sym - SDLK_a + 1));
  }
  return std::nullopt;
}

std::span<const KeyRow<SDL_Keycode>> WindowKeyRows() {
  return kWindowKeys;
}

bool IsFullScreenSwitch(const SDL_Keysym& keysym) {
  if (keysym.sym == SDLK_F11) return (keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) == 0;
  return (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (keysym.mod & KMOD_ALT) != 0;
}

bool IsCopyKey(const SDL_Keysym& keysym) {
  return keysym.sym == SDLK_c && CtrlShift(keysym.mod);
}

bool IsPasteKey(const SDL_Keysym& keysym) {
  if (keysym.sym == SDLK_v) return CtrlShift(keysym.mod);
  return keysym.sym == SDLK_INSERT && (keysym.mod & KMOD_SHIFT) != 0 &&
         (AltGrHeld(keysym.mod) || (keysym.mod & (KMOD_CTRL | KMOD_LALT)) == 0);
}

bool IsHelpKey(const SDL_Keysym& keysym) {
  return keysym.sym == SDLK_F1 && (keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) == 0;
}

void AppendTextKeys(std::string_view utf8, std::deque<Key>& keys) {
  while (!utf8.empty()) {
    const Utf8Decoded decoded = DecodeUtf8(utf8);
    // A bad or cut-off sequence is skipped; whatever follows it is decoded anew.
    utf8.remove_prefix(std::min(decoded.length, utf8.size()));
    if (decoded.status != Utf8Decoded::Status::Character) continue;
    if (auto code = TypedCharacterCode(decoded.character)) keys.push_back(Key::Char(*code));
  }
}

}  // namespace kryvon
