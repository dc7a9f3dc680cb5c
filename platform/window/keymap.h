// SPDX-License-Identifier: MIT
// SDL keyboard events turned into the editor's keys. Characters come from SDL's text input, so
// every keyboard layout and AltGr work; key presses give the editing keys, the function keys and
// the Ctrl and Alt combinations. Pure functions: no window and no SDL state needed.
#pragma once

#include <SDL.h>

#include <deque>
#include <optional>
#include <span>
#include <string_view>

#include "console/key.h"

namespace kryvon {

// AltGr shows up as Right Alt or as Mode (and on some systems together with Left Ctrl): while it
// is held, Ctrl and Left Alt do not count, so that AltGr characters can be typed.
bool AltGrHeld(Uint16 mod);

// Whether text input typed with these modifiers enters characters. Not while Ctrl or Left Alt act
// as such: those combinations are keys of their own (SDL also sends text for some Ctrl+digit).
bool TextAllowed(Uint16 mod);

// The key of a key press, or nothing when the press has no key of its own: its character arrives
// as text input, it is a modifier, or the editor has no use for it (Ctrl+Up and the like).
// Alt+Enter, plain F11, Shift+Insert and Ctrl+Shift+C and V are the window's (full screen, copy
// and paste) and are not handled here.
std::optional<Key> KeyFromKeyDown(const SDL_Keysym& keysym);

// The key presses with keys of their own, a row each (console/key.h's KeyRow): the key alone and
// with Ctrl. The keypad with Num Lock off gives the rows of the editing keys it stands for.
std::span<const KeyRow<SDL_Keycode>> WindowKeyRows();

// Alt+Enter and plain F11 (which the editor has no use for): switch the window between full
// screen and a window, and are no key.
bool IsFullScreenSwitch(const SDL_Keysym& keysym);

// Ctrl+Shift+C: copies the screen as text, as terminals do, and is no key (Ctrl+C without Shift
// stays the break).
bool IsCopyKey(const SDL_Keysym& keysym);

// Ctrl+Shift+V and Shift+Insert: paste the clipboard.
bool IsPasteKey(const SDL_Keysym& keysym);

// Plain F1: shows the window's help card, or closes it. It stays a key of the editor too, which
// has no action for it.
bool IsHelpKey(const SDL_Keysym& keysym);

// Appends a character key for each character of UTF-8 text that has a code page 437 byte of 32 or
// more. Control characters (line breaks, tabs) and the pictures that stand for control bytes are
// skipped, so typed or pasted text never ends an entry or puts a control code into the line.
void AppendTextKeys(std::string_view utf8, std::deque<Key>& keys);

}  // namespace kryvon
