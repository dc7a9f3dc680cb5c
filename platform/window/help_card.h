// SPDX-License-Identifier: MIT
// The window's help card (F1): the keys of the line editor and of the window, drawn by the screen
// model itself, so that it shows in the screen's own font and colours, and as sharp.
#pragma once

#include <memory>

#include "console/screen.h"

namespace kryvon {

// A screen of its own that shows the card on its visible page through its palette.
std::unique_ptr<Screen> DrawHelpCard();

}  // namespace kryvon
