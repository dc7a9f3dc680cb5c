// The terminal the program was started from as keyboard and screen: raw-mode keys, and the 80 x 25
// grid drawn with characters and colours. The terminal is given back as it was found on every way
// out: destruction, exit(), SIGTERM and SIGHUP, and a suspension (Ctrl-Z) until the resume.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "console/key_source.h"
#include "console/presentation.h"
#include "platform/terminal_keys.h"

namespace kryvon {

// Keys from the terminal on `fd`, which is in raw mode from construction to destruction. Only one
// may exist at a time. Byte 26 (Ctrl-Z) suspends the program instead of being a key.
class TerminalKeys : public KeySource {
 public:
  // `screen_fd` >= 0: the terminal's screen is taken over as well; giving it back also resets
  // colours and cursor and blanks it.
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

 private:
  // Reads what the terminal sends within `timeout_ms` (-1: until something happens); false when
  // nothing arrived in time.
  bool Fill(int timeout_ms);
  void HandleEvents();
  // Ctrl-Z at the head of the keys: suspended here, so that it never counts as a waiting key.
  void TakeSuspends();

  int fd_;
  TerminalKeyParser parser_;
  std::function<void()> redraw_;
  bool closed_ = false;
};

class TerminalDisplay final : public Presentation, public KeySource {
 public:
  // Takes over the terminal of standard input and standard output; null, with a reason, when
  // they are not both terminals.
  static std::unique_ptr<TerminalDisplay> Open(std::string& error);
  ~TerminalDisplay() override = default;

  // Draws the visible page as 80 x 25 characters (only the cells that changed, in one write), the
  // editor's cursor mark as the terminal's cursor.
  void Show(const Frame& frame, WaitPoint point) override;
  void ShowTextDisplay() override;
  void Bell() override;

  Key ReadKey() override { return keys_.ReadKey(); }
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  void Pause(int duration_ms) override { keys_.Pause(duration_ms); }

  struct Cell {
    char32_t character = U' ';
    Rgb foreground, background;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

 private:
  TerminalDisplay(int in_fd, int out_fd);
  void Render(bool whole);
  void AppendColour(std::string& out, const Rgb& colour, bool background) const;

  int out_fd_;
  bool truecolor_;
  bool linux_console_;
  bool text_display_ = true;
  std::array<Cell, kColumns * kRows> wanted_{};
  std::array<Cell, kColumns * kRows> shown_{};
  bool shown_valid_ = false;  // shown_ is what the terminal holds
  bool too_small_ = false;
  CursorMark cursor_{};
  TerminalKeys keys_;
};

}  // namespace kryvon
