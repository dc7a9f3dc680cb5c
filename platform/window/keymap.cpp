// SPDX-License-Identifier: MIT
#include "platform/window/keymap.h"

#include <algorithm>

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

std::optional<Key> CtrlKey(SDL_Keycode sym) {
  // A Ctrl letter is the control byte it types: an editing key or a code to enter.
  if (sym >= SDLK_a && sym <= SDLK_z)
    return KeyFromByte(static_cast<std::uint8_t>(sym - SDLK_a + 1));
  switch (sym) {
    case SDLK_RIGHTBRACKET:
      return Key::Of(KeyKind::Left);
    case SDLK_BACKSLASH:
      return Key::Of(KeyKind::Right);
    case SDLK_LEFTBRACKET:
      return Key::Of(KeyKind::Escape);  // Ctrl-[ is the Esc code
    case SDLK_2:
    case SDLK_AT:
      return Key::Of(KeyKind::Ctrl2);
    case SDLK_6:
    case SDLK_CARET:
      return Key::Of(KeyKind::CtrlCaret);
    case SDLK_MINUS:
    case SDLK_UNDERSCORE:
      return Key::Of(KeyKind::CtrlUnderscore);
    case SDLK_SPACE:
      return Key::Char(' ');
    default:
      return std::nullopt;
  }
}

bool IsAltCharacter(SDL_Keycode sym) {
  return (sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9) ||
         sym == SDLK_MINUS || sym == SDLK_EQUALS;
}

// With Num Lock off the keypad is a second set of editing keys.
SDL_Keycode KeypadAsEditingKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_7:
      return SDLK_HOME;
    case SDLK_KP_8:
      return SDLK_UP;
    case SDLK_KP_9:
      return SDLK_PAGEUP;
    case SDLK_KP_4:
      return SDLK_LEFT;
    case SDLK_KP_6:
      return SDLK_RIGHT;
    case SDLK_KP_1:
      return SDLK_END;
    case SDLK_KP_2:
      return SDLK_DOWN;
    case SDLK_KP_3:
      return SDLK_PAGEDOWN;
    case SDLK_KP_0:
      return SDLK_INSERT;
    case SDLK_KP_PERIOD:
      return SDLK_DELETE;
    default:
      return sym;
  }
}

std::optional<Key> EditingKey(SDL_Keycode sym, bool ctrl, bool shift) {
  auto plain_or_ctrl = [ctrl](KeyKind plain, KeyKind with_ctrl) {
    return Key::Of(ctrl ? with_ctrl : plain);
  };
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return plain_or_ctrl(KeyKind::Enter, KeyKind::CtrlJ);  // Ctrl+Enter sends a line feed
    case SDLK_BACKSPACE:
      return Key::Of(KeyKind::Backspace);
    case SDLK_ESCAPE:
      return Key::Of(KeyKind::Escape);
    case SDLK_TAB:
      if (ctrl) return std::nullopt;
      return Key::Of(shift ? KeyKind::ShiftTab : KeyKind::Tab);
    case SDLK_LEFT:
      return plain_or_ctrl(KeyKind::Left, KeyKind::CtrlLeft);
    case SDLK_RIGHT:
      return plain_or_ctrl(KeyKind::Right, KeyKind::CtrlRight);
    case SDLK_HOME:
      return plain_or_ctrl(KeyKind::Home, KeyKind::CtrlHome);
    case SDLK_END:
      return plain_or_ctrl(KeyKind::End, KeyKind::CtrlEnd);
    case SDLK_PAGEUP:
      return plain_or_ctrl(KeyKind::PageUp, KeyKind::CtrlPageUp);
    case SDLK_PAGEDOWN:
      return plain_or_ctrl(KeyKind::PageDown, KeyKind::CtrlPageDown);
    case SDLK_UP:
      if (ctrl) return std::nullopt;
      return Key::Of(KeyKind::Up);
    case SDLK_DOWN:
      if (ctrl) return std::nullopt;
      return Key::Of(KeyKind::Down);
    case SDLK_INSERT:
      if (ctrl) return std::nullopt;
      return Key::Of(KeyKind::Insert);
    case SDLK_DELETE:
      if (ctrl) return std::nullopt;
      return Key::Of(KeyKind::Delete);
    case SDLK_PAUSE:
      if (ctrl) return Key::Of(KeyKind::Break);
      return std::nullopt;
    case SDLK_PRINTSCREEN:
      if (ctrl) return Key::Of(KeyKind::CtrlPrintScreen);
      return std::nullopt;
    default:
      return std::nullopt;
  }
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
  SDL_Keycode sym = keysym.sym;

  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    const auto number = static_cast<std::uint8_t>(sym - SDLK_F1 + 1);
    const bool modified = (mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) != 0;
    return Key::Of(modified ? KeyKind::ModifiedFunction : KeyKind::Function, number);
  }
  if (alt) {
    if (!ctrl && IsAltCharacter(sym)) return Key::Of(KeyKind::Alt, static_cast<std::uint8_t>(sym));
    return std::nullopt;
  }
  if ((mod & KMOD_NUM) == 0) sym = KeypadAsEditingKey(sym);
  if (auto key = EditingKey(sym, ctrl, shift)) return key;
  if (ctrl) return CtrlKey(sym);
  return std::nullopt;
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
