// SPDX-License-Identifier: MIT
// The picture on the web page's canvas: at each wait the page receives the part of the 640 x 350
// picture that changed, in the live palette's colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/presentation.h"

namespace kryvon {

class WebCanvas final : public Presentation {
 public:
  WebCanvas();
  void Show(const Frame& frame, WaitPoint point) override;
  void ShowTextDisplay() override;
  void Bell() override;

  // The screen's text as the transcript reads it (box lines as braille dots): 25 rows, trailing
  // blanks removed, each ending in a line feed.
  std::string Text() const;

 private:
  void Present(WaitPoint point);

  std::vector<std::uint8_t> rgba_;   // the picture being made
  std::vector<std::uint8_t> shown_;  // what the page shows
  Frame frame_{};                    // the frame last shown
};

}  // namespace kryvon
