// SPDX-License-Identifier: MIT
// How the screen reaches the user: window, terminal, snapshots, transcript.
#pragma once

#include <cstdint>

#include "console/picture.h"

namespace kryvon {

// Where the line editor's cursor mark stands while it waits for a key. The mark is also in the
// page's pixels (drawn by exclusive-or); presentations with a cursor of their own may use this
// instead.
struct CursorMark {
  bool shown = false;
  int row = 1;                  // 1..25
  int column = 1;               // 1..80
  bool insert = false;          // lower half block (insert mode) or full block (overwrite mode)
  std::uint8_t attribute = 15;  // the foreground it was drawn with
};

// What is on view.
struct Frame {
  bool graphics = false;             // false: the start-up text display, blank
  const Page* page = nullptr;        // the visible page, when graphics
  const Palette* palette = nullptr;  // the live palette, when graphics
  CursorMark mark{};
};

// Why the console is about to wait.
enum class WaitPoint : std::uint8_t {
  Key,         // before any key is read; the screen may be shown
  EntryStart,  // a line entry starts: prompt written, cursor mark shown
  ReportKey,   // the key wait of a fatal error report or of a break
  Leaving,     // the last picture of the graphics screen, before the program ends
};

class Presentation {
 public:
  virtual ~Presentation() = default;
  // The console is about to wait, or is ending: the picture must be complete now.
  virtual void Show(const Frame& frame, WaitPoint point) = 0;
  // Returning to the blank start-up text display (ClearScreen before the graphics screen, or the
  // program's end).
  virtual void ShowTextDisplay() {}
  virtual void Bell() {}
  // Whether Show reads the frame's pixels (making them costs time when nobody looks).
  virtual bool NeedsPixels() const { return true; }
};

}  // namespace kryvon
