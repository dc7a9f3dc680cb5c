// SPDX-License-Identifier: MIT
// The screen as text on a file descriptor (standard output when it is not a terminal): at every
// snapshot moment the 25 rows read cell by cell, then a line holding a form feed.
#pragma once

#include <array>
#include <string>

#include "console/damage.h"
#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class Transcript final : public Presentation {
 public:
  Transcript(int fd, CellForm form) : fd_(fd), reader_(form) {}
  ~Transcript() override { Flush(); }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // Writes at the start of a line entry, at the key wait of a report or a break, and for the last
  // screen; a failed write (a closed pipe, a full disk) ends the transcript and nothing else, and
  // is reported once on standard error unless the reader has gone. What is written is held back
  // until the program would wait for a key, or until much has come together.
  void Show(const FrameView& frame, WaitPoint point) override;
  void ShowTextDisplay() override { Flush(); }

  bool stopped() const { return stopped_; }

  // The 25 rows of the frame without colours, trailing blanks removed, UTF-8, each ending in a
  // line feed, then "\f\n".
  static std::string Text(const FrameView& frame, CellForm form);

 private:
  // Reads again the rows that changed since the last screen written.
  void Update(const FrameView& frame);
  void Flush();
  // After a failed write (its errno): reported once, unless nobody is left to read.
  void Stop(int error);

  int fd_;
  bool stopped_ = false;
  std::string pending_;
  CellReader reader_;
  std::array<std::string, kRows> rows_;
  DamageTracker damage_;  // between the screens written
  // Whole pages the screen numbered (each row unchanged since the same calls drew the page), as
  // written with the cursor mark where it was: the menu and the entry screens come back so.
  struct KeptPage {
    std::uint64_t number = 0;
    CursorMark mark;
    std::array<std::string, kRows> rows;
    std::string text;  // the rows as written
    std::uint64_t used = 0;
  };
  std::array<KeptPage, 4> kept_pages_;
  std::uint64_t uses_ = 0;
  const KeptPage* page_ = nullptr;       // the screen being written, when it is one of them
  const KeptPage* rows_from_ = nullptr;  // the one whose rows stand for rows_, not copied yet
};

}  // namespace kryvon
