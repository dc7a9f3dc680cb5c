// SPDX-License-Identifier: MIT
// The screen as text on a file descriptor (standard output when it is not a terminal): at every
// snapshot moment the 25 rows read cell by cell, then a line holding a form feed.
#pragma once

#include <string>

#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class Transcript final : public Presentation {
 public:
  Transcript(int fd, CellForm form) : fd_(fd), form_(form) {}

  // Writes at the start of a line entry, at the key wait of a report or a break, and for the last
  // screen; a failed write (a closed pipe) ends the transcript and nothing else.
  void Show(const Frame& frame, WaitPoint point) override;

  bool stopped() const { return stopped_; }

  // The 25 rows of the frame without colours, trailing blanks removed, UTF-8, each ending in a
  // line feed, then "\f\n".
  static std::string Text(const Frame& frame, CellForm form);

 private:
  int fd_;
  CellForm form_;
  bool stopped_ = false;
};

}  // namespace kryvon
