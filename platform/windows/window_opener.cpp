// SPDX-License-Identifier: MIT
// On Windows the window is part of the program (SDL linked in, nothing else loaded): opened
// directly, on the main thread, which keeps it.
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace kryvon {

std::unique_ptr<WindowPresentation> OpenWindow(WindowFailure& failure, CellForm copy_form) {
  failure = {};
  return WindowDisplay::Open(failure.reason, copy_form, nullptr);
}

}  // namespace kryvon
