// SPDX-License-Identifier: MIT
// The terminal the program was started from, as its start-up text display: blanked with the
// cursor top-left when the program clears it or ends.
#pragma once

#include "console/presentation.h"

namespace kryvon {

class StartupTerminal final : public Presentation {
 public:
  // `ring_bell`: the terminal's bell is the console's bell (no window to sound it).
  StartupTerminal(int fd, bool ring_bell) : fd_(fd), ring_bell_(ring_bell) {}
  void Show(const FrameView&, WaitPoint) override {}
  void ShowTextDisplay() override;
  void Bell() override;

 private:
  int fd_ = 1;
  bool ring_bell_ = false;
};

}  // namespace kryvon
