// SPDX-License-Identifier: MIT
// The fronts of the program on a POSIX system, one for each key source of the set-up: the
// terminal's raw keys (with the terminal's display when it shows the picture), the window's keys
// with the window, piped keys (with the window, when one shows the screen), the terminal in its
// line mode.
#pragma once

#include <memory>

#include "app/front.h"
#include "app/setup.h"
#include "platform/window/window.h"

namespace kryvon {

// Where a front reads its keys and writes its pictures: standard input and output, unless a test
// gives a pseudo-terminal or a socket of its own.
struct FrontStreams {
  int input = 0;
  int output = 1;
};

// The front `setup` asks for. `window` is the window opened for the set-up, if any: the front
// keeps it when the setup shows the screen in it, and closes it otherwise.
std::unique_ptr<Front> MakeFront(const Setup& setup, std::unique_ptr<WindowPresentation> window,
                                 FrontStreams streams = {});

}  // namespace kryvon
