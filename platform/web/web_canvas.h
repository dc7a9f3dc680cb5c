// SPDX-License-Identifier: MIT
// The picture on the web page's canvas: at each wait the page receives the part of the 640 x 350
// picture that changed, in the live palette's colours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/damage.h"
#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class WebCanvas final : public Presentation {
 public:
  WebCanvas();
  ~WebCanvas() override;
  void Show(const FrameView& frame, WaitPoint point) override;
  void ShowTextDisplay() override;
  void Bell() override;

  // The screen's text as the transcript reads it, with box lines and circles in `form`: 25 rows,
  // trailing blanks removed, each ending in a line feed.
  std::string Text(CellForm form);
  // The row of the line editor's cursor mark while it waits for a key; 0 when none is shown.
  int CursorRow() const { return graphics_ && mark_.shown ? mark_.row : 0; }

 private:
  // Sends the changed part of the picture rows [first_row, last_row] to the page.
  void Present(int first_row, int last_row, WaitPoint point);

  std::unique_ptr<Page> page_;        // the visible page's attributes, as last shown
  std::vector<std::uint32_t> rgba_;   // the picture being made, a pixel a word (RGBA bytes)
  std::vector<std::uint32_t> shown_;  // what the page shows
  bool graphics_ = false;
  DamageTracker damage_{DamagePolicy{.colours = true}};  // between page_ and the screen
  CursorMark mark_{};
  // Once the text is asked for: each row's text in the form asked for last, read again as the
  // row changes (from what was written to its cells, as the transcript reads it).
  std::unique_ptr<CellReader> reader_;
  CellForm text_form_ = CellForm::Blank;
  std::array<std::string, kRows> rows_;
};

}  // namespace kryvon
