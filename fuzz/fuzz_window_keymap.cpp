// SPDX-License-Identifier: MIT
// The window's keymap: key presses with any modifiers and any text input. No text puts a code
// below 32 into the line, and no key press puts a tab, a carriage return, a line feed or a zero
// byte there.
//
// Input: the first byte says how many key presses follow (three bytes each: the key, whose values
// below 128 are the character keys and the others the keys named by scan code, then the
// modifiers); the rest is text input, as UTF-8 or not.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/window/keymap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  if (size < 1) return 0;
  std::size_t at = 1;
  for (unsigned press = 0; press < data[0] && at + 3 <= size; ++press, at += 3) {
    SDL_Keysym keysym{};
    const std::uint8_t key = data[at];
    keysym.sym = key < 128 ? SDL_Keycode{key}
                           : SDL_SCANCODE_TO_KEYCODE(static_cast<SDL_Scancode>(key - 128 + 40));
    keysym.mod = static_cast<Uint16>(data[at + 1] | (data[at + 2] << 8));
    if (const auto pressed = KeyFromKeyDown(keysym)) CheckKeepsTheLineSafe(*pressed);
    IsFullScreenSwitch(keysym);
    IsCopyKey(keysym);
    IsPasteKey(keysym);
    TextAllowed(keysym.mod);
  }
  std::deque<Key> typed;
  AppendTextKeys(std::string_view(reinterpret_cast<const char*>(data + at), size - at), typed);
  for (const Key& key : typed) {
    Check(key.kind == KeyKind::Character && key.code >= 32, "text enters only characters from 32");
  }
  return 0;
}
