// SPDX-License-Identifier: MIT
#include "platform/posix/startup_terminal.h"

#include "platform/posix/write_all.h"

namespace kryvon {

void StartupTerminal::ShowTextDisplay() {
  // Attributes are reset before the erase, since many terminals clear with the background colour
  // then set.
  WriteAll(fd_, "\x1b[0m\x1b[H\x1b[2J");
}

void StartupTerminal::Bell() {
  WriteAll(fd_, "\a");
}

}  // namespace kryvon
