// SPDX-License-Identifier: MIT
// The keyboard read from the window: a key source on the window's event pump.
#pragma once

#include <cstdint>
#include <deque>

#include "console/key_source.h"
#include "platform/window/display.h"

struct SDL_KeyboardEvent;

namespace kryvon {

// Takes the window's input events from construction to destruction. Only one may exist for a
// window.
class WindowKeys final : public KeySource {
 public:
  explicit WindowKeys(WindowDisplay& display);
  ~WindowKeys() override;
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

  // Quit once the window was closed (for good); keys typed before the close are dropped.
  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;

 private:
  // Until an event comes, a signal wakes the program, or `timeout_ms` (-1: no limit) passes.
  void WaitForEvent(int timeout_ms);
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& event);
  void HandleKeyUp(const SDL_KeyboardEvent& event);
  // The clipboard's text, or X11's primary selection, as typed characters: at most a line's worth;
  // a bell when there was something but no text came of it.
  void Paste(bool primary_selection);

  WindowDisplay& display_;
  std::deque<Key> keys_;
  std::uint16_t modifiers_ = 0;  // as the last key event reported them
  int alt_number_ = -1;          // a code being typed with Alt and the keypad digits
};

}  // namespace kryvon
