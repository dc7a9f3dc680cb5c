// SPDX-License-Identifier: MIT
// The terminal the program was started from as its screen: the 80 x 25 grid drawn with characters
// and colours. Its keyboard is the raw-mode key source (raw_keys.h), which takes the terminal over
// and gives it back.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class TerminalDisplay final : public Presentation {
 public:
  // Draws on the terminal of standard output, from the first Redraw on; null, with a reason, when
  // standard input and standard output are not both terminals. Cells that are no glyph are drawn
  // in `form`.
  static std::unique_ptr<TerminalDisplay> Open(std::string& error, CellForm form);
  ~TerminalDisplay() override = default;

  // Draws the visible page as 80 x 25 characters (only the cells that changed, in one write), the
  // editor's cursor mark as the terminal's cursor.
  void Show(const Frame& frame, WaitPoint point) override;
  void ShowTextDisplay() override;
  void Bell() override;

  // Draws the whole screen again (the terminal was resized, or the program resumed).
  void Redraw() { Render(true); }

  struct Cell {
    char32_t character = U' ';
    Rgb foreground, background;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

 private:
  TerminalDisplay(int out_fd, CellForm form);
  void Render(bool whole);
  void AppendColour(std::string& out, const Rgb& colour, bool background) const;

  int out_fd_;
  CellForm form_;
  bool truecolor_;
  bool linux_console_;
  bool text_display_ = true;
  std::array<Cell, kColumns * kRows> wanted_{};
  std::array<Cell, kColumns * kRows> shown_{};
  bool shown_valid_ = false;  // shown_ is what the terminal holds
  bool too_small_ = false;
  CursorMark cursor_{};
};

}  // namespace kryvon
