// SPDX-License-Identifier: MIT
#include "platform/window/keys.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "console/types.h"
#include "platform/posix/signals.h"
#include "platform/window/keymap.h"

namespace kryvon {

// Turns the window's events into a queue of editor keys. WindowKeys registers a handler with the
// display, and each PumpEvents call there runs HandleEvent here, which fills the queue that
// ReadKey empties. Nothing arrives without pumping, so reading, polling and pausing all pump
// before they look at any state.
std::unique_ptr<KeySource> WindowDisplay::MakeKeys() {
  return std::make_unique<WindowKeys>(*this);
}

WindowKeys::WindowKeys(WindowDisplay& display) : display_(display) {
  display_.SetInputHandler([this](const SDL_Event& event) { HandleEvent(event); });
}

// The handler holds a pointer to this object, so it must be gone before the object is; the display
// must therefore outlive its keys.
WindowKeys::~WindowKeys() {
  display_.SetInputHandler({});
}

// A close wins over queued keys, and queued keys are handed out before a pending request is
// reported as Interrupted.
Key WindowKeys::ReadKey() {
  for (;;) {
    display_.PumpEvents();
    if (display_.CloseRequested()) return Key::Of(KeyKind::Quit);
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (signals::RequestPending()) return Key::Of(KeyKind::Interrupted);
    WaitForEvent(-1);
  }
}

bool WindowKeys::KeyWaiting() {
  display_.PumpEvents();
  return !keys_.empty();
}

// Keys typed meanwhile stay queued for ReadKey. A negative duration counts as 0: the events are
// pumped once and the call returns.
void WindowKeys::Pause(int duration_ms) {
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(0, duration_ms));
  for (;;) {
    display_.PumpEvents();
    const Uint64 now = SDL_GetTicks64();
    if (now >= end || display_.CloseRequested() || signals::RequestPending()) return;
    WaitForEvent(static_cast<int>(end - now));
  }
}

// A return does not mean that an event came, so callers loop and check again.
void WindowKeys::WaitForEvent(int timeout_ms) {
  display_.WaitForEvent(signals::WaitLimit(timeout_ms), signals::WakeFd());
  signals::DrainWake();
}

void WindowKeys::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      keys_.clear();  // nothing typed before the close is acted on
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys_.clear();
      // The release of Alt may now go to another window, so a half-typed code is dropped.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) alt_number_ = -1;
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_KEYUP:
      HandleKeyUp(event.key);
      break;
    case SDL_TEXTINPUT:
      // A text event carries no modifiers; those of the last key press or release decide.
      if (TextAllowed(modifiers_)) AppendTextKeys(event.text.text, keys_);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_MIDDLE) Paste(true);
      break;
    default:
      break;
  }
}

void WindowKeys::HandleKeyDown(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& keysym = event.keysym;
  modifiers_ = keysym.mod;
  if (IsFullScreenSwitch(keysym) || IsCopyKey(keysym)) return;  // the display's
  const bool alt = !AltGrHeld(keysym.mod) && (keysym.mod & KMOD_LALT) != 0;
  const bool ctrl = !AltGrHeld(keysym.mod) && (keysym.mod & KMOD_CTRL) != 0;
  if (keysym.sym == SDLK_LALT && event.repeat == 0) alt_number_ = -1;
  // Must come before the general lookup, which would turn Shift+Insert into a plain Insert key.
  if (IsPasteKey(keysym)) {
    Paste(false);
    return;
  }
  // Alt held while keypad digits are typed enters the code they make, when Alt is let go.
  if (alt && !ctrl && keysym.sym >= SDLK_KP_1 && keysym.sym <= SDLK_KP_0) {
    // SDL numbers the keypad digits 1 to 9 and then 0, so 0 is the top of the range.
    const int digit = keysym.sym == SDLK_KP_0 ? 0 : keysym.sym - SDLK_KP_1 + 1;
    // -1 means no digit yet. Only the last three digits count: 1, 3, 0, 5 gives 1305 % 1000 = 305.
    alt_number_ = (std::max(alt_number_, 0) * 10 + digit) % 1000;
    return;
  }
  if (auto key = KeyFromKeyDown(keysym)) keys_.push_back(*key);
}

void WindowKeys::HandleKeyUp(const SDL_KeyboardEvent& event) {
  modifiers_ = event.keysym.mod;
  if (event.keysym.sym != SDLK_LALT) return;
  // Codes wrap at 256, so 305 enters 49, the character 1. With no digits typed this stays -1, and
  // neither that nor 0 enters a key.
  const int code = alt_number_ % 256;
  alt_number_ = -1;
  if (code > 0) keys_.push_back(KeyFromByte(static_cast<std::uint8_t>(code)));
}

void WindowKeys::Paste(bool primary_selection) {
  const std::optional<std::string> text = display_.SelectionText(primary_selection);
  if (!text) {
    display_.Bell();  // there was something to paste, but nothing could be taken of it
    return;
  }
  // As much as a line holds: the first characters of a larger text.
  std::deque<Key> pasted;
  AppendTextKeys(*text, pasted);
  // The limit counts converted keys, so characters that were skipped use up none of it.
  const auto taken = std::min(pasted.size(), static_cast<std::size_t>(kMaxLineLength));
  keys_.insert(keys_.end(), pasted.begin(),
               std::next(pasted.begin(), static_cast<std::ptrdiff_t>(taken)));
}

}  // namespace kryvon
