// SPDX-License-Identifier: MIT
// The screen as lines of text on a terminal that cannot place a cursor (TERM=dumb, an Emacs shell
// buffer, a serial line, a screen reader that follows line output). The terminal stays in its
// own line mode: it echoes and edits what is typed, and each line it sends is an entry.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "console/key_source.h"
#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class LineTerminal final : public Presentation, public KeySource {
 public:
  // Reads lines from `in_fd` and writes to `out_fd`, the same terminal.
  LineTerminal(int in_fd, int out_fd, CellForm form)
      : in_fd_(in_fd), out_fd_(out_fd), reader_(form) {}
  // Leaves the terminal at the start of a line.
  ~LineTerminal() override;
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;

  // At an entry: the rows that changed since the last time, then the cursor's row up to the
  // cursor, without a line end. At a report's key wait: the rows that changed, the last without a
  // line end.
  void Show(const FrameView& frame, WaitPoint point) override;
  void Bell() override;

  // A line is its bytes as keys, then Enter; an end of file (Ctrl-D at the start of a line) is
  // the end of input, once.
  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;

 private:
  // Reads what the terminal has sent, waiting for it when `wait`; false when nothing came (or a
  // signal's request ended the wait).
  bool Fill(bool wait);
  // `known_` moved up as far as the screen scrolled since it was written.
  void FollowScroll(const std::array<std::string, kRows>& rows);
  void Write(const std::string& text);

  int in_fd_, out_fd_;
  CellReader reader_;
  // What the terminal shows of each row: as written, and for the entry's row with the answer that
  // the terminal echoed.
  std::array<std::string, kRows> known_{};
  int entry_row_ = 0;         // the row whose prompt was written last, 0 when none
  std::string entry_prompt_;  // that row up to the cursor, as written
  std::string entry_rest_;    // the row from the cursor on, left unwritten
  bool at_line_start_ = true;
  std::deque<Key> keys_;
  bool end_of_input_ = false;
  bool stopped_ = false;
};

}  // namespace kryvon
