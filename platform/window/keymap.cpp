// SPDX-License-Identifier: MIT
#include "platform/window/keymap.h"

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

// The Ctrl letters: the editing keys they stand for, or the control code they enter.
constexpr Key kCtrlLetters[26] = {
    Key::Char(1),                 // A
    Key::Of(KeyKind::CtrlLeft),   // B
    Key::Of(KeyKind::Break),      // C
    Key::Char(4),                 // D
    Key::Of(KeyKind::CtrlEnd),    // E
    Key::Of(KeyKind::CtrlRight),  // F
    Key::Of(KeyKind::CtrlG),      // G
    Key::Of(KeyKind::Backspace),  // H
    Key::Of(KeyKind::Tab),        // I
    Key::Of(KeyKind::CtrlJ),      // J
    Key::Of(KeyKind::Home),       // K
    Key::Of(KeyKind::CtrlL),      // L
    Key::Of(KeyKind::Enter),      // M
    Key::Of(KeyKind::End),        // N
    Key::Char(15),                // O
    Key::Char(16),                // P
    Key::Char(17),                // Q
    Key::Of(KeyKind::Insert),     // R
    Key::Char(19),                // S
    Key::Of(KeyKind::CtrlT),      // T
    Key::Of(KeyKind::Escape),     // U
    Key::Char(22),                // V
    Key::Char(23),                // W
    Key::Char(24),                // X
    Key::Char(25),                // Y
    Key::Char(26),                // Z
};

std::optional<Key> CtrlKey(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return kCtrlLetters[sym - SDLK_a];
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

void AppendTextKeys(std::string_view utf8, std::deque<Key>& keys) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;  // 0: not a lead byte
    char32_t character = 0;
    if (lead < 0x80) {
      length = 1;
      character = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      character = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      character = lead & 0x07u;
    }
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      character = (character << 6) | (next & 0x3Fu);
    }
    if (!valid) {  // skip the bad byte and resynchronise
      ++i;
      continue;
    }
    i += length;
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) continue;
    if (auto byte = Cp437FromUnicode(character)) keys.push_back(Key::Char(*byte));
  }
}

}  // namespace kryvon
