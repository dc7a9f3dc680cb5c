// The terminal the program was started from as its screen: the 80 x 25 grid drawn with characters
// and colours.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/key_source.h"
#include "console/presentation.h"
#include "platform/terminal/raw_keys.h"

namespace kryvon {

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
