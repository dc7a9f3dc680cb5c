// SPDX-License-Identifier: MIT
// The terminal the program was started from, as its start-up text display: blanked with the
// cursor top-left when the program clears it or ends.
#pragma once

#include "console/presentation.h"

namespace kryvon {

class StartupTerminal final : public Presentation {
 public:
  // The terminal's bell is the console's bell: there is no window to sound it.
  explicit StartupTerminal(int fd) : fd_(fd) {}
  void Show(const FrameView&, WaitPoint) override {}
  void ShowTextDisplay() override;
  void Bell() override;

 private:
  int fd_ = 1;
};

}  // namespace kryvon
