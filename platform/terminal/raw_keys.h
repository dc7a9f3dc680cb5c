// SPDX-License-Identifier: MIT
// The keyboard of the terminal the program was started from, in raw mode. The terminal is given
// back as it was found on every way out: destruction, exit(), SIGTERM and SIGHUP, and a suspension
// (Ctrl-Z) until the resume.
#pragma once

#include <functional>

#include "console/key_source.h"
#include "platform/terminal/key_parser.h"

namespace kryvon {

// Keys from the terminal on `fd`, which is in raw mode from construction to destruction. Only one
// may exist at a time. Byte 26 (Ctrl-Z) suspends the program instead of being a key.
class TerminalKeys : public KeySource {
 public:
  // `screen_fd` >= 0: the terminal's screen is taken over as well, with the terminal's output
  // processing off; giving it back also resets colours and cursor and blanks it. Without it the
  // output processing stays on, for whatever else writes to the terminal (`kryvon | tee log`).
  explicit TerminalKeys(int fd = 0, int screen_fd = -1);
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;

  // Called from the key waits (never from a signal handler) after the terminal was resized or the
  // program resumed from a suspension: the screen must be drawn again.
  void SetRedrawHandler(std::function<void()> handler) { redraw_ = std::move(handler); }
  // While `held` says so, keys are kept in order and none is handed out, but for a break: it is
  // acted on at once (after the keys typed before it), and from then on nothing is held, for the
  // program's last key wait must not wait for the picture either.
  void SetHold(std::function<bool()> held) { held_ = std::move(held); }

 private:
  // Reads what the terminal sends within `timeout_ms` (-1: until something happens); false when
  // nothing arrived in time.
  bool Fill(int timeout_ms);
  void HandleEvents();
  // Ctrl-Z at the head of the keys: suspended here, so that it never counts as a waiting key.
  void TakeSuspends();

  int fd_;
  TerminalKeyParser parser_;
  bool Held();

  std::function<void()> redraw_;
  std::function<bool()> held_;
  bool closed_ = false;
  bool hold_broken_ = false;  // a break came while the keys were held
};

}  // namespace kryvon
