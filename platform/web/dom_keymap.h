// SPDX-License-Identifier: MIT
// The web page's keyboard events turned into the editor's keys. Characters come from the page's
// text input (so every keyboard layout, dead keys and input methods work); key presses give the
// editing keys, the function keys and the Ctrl and Alt combinations. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/key.h"

namespace kryvon {

// The modifier bits the page passes with a key press.
enum DomModifier : int {
  kDomShift = 1,
  kDomCtrl = 2,
  kDomAlt = 4,
  kDomAltGraph = 8,  // AltGr: Ctrl and Alt then do not count, so AltGr characters can be typed
};

// The key of a key press, named as the browser names it (KeyboardEvent.key: "Enter", "ArrowLeft",
// "F5", "a"...), or nothing when the press has no key of its own: its character arrives as text
// input, it is a modifier, or the editor has no use for it.
std::optional<Key> KeyFromDomKey(std::string_view name, int modifiers);

// The key presses with keys of their own, a row each (console/key.h's KeyRow): the key alone and
// with Ctrl.
std::span<const KeyRow<std::string_view>> DomKeyRows();

// The character key for a character of typed or pasted text, or nothing for a control character or
// a character that code page 437 lacks.
std::optional<Key> KeyFromTextCharacter(char32_t character);

}  // namespace kryvon
