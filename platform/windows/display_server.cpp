// SPDX-License-Identifier: MIT
// On Windows SDL's own driver does it all: the window's messages, the clipboard, the least size.
#include "platform/window/display_server.h"

namespace kryvon::display_server {

std::string NamedDrivers(std::string&) {
  return "windows";
}

std::string NoAnswer() {
  return SDL_GetError();
}

Connection Attach(SDL_Window*, int, int) {
  return {};
}

bool Lost() {
  return false;
}

void ArmLostJump(std::jmp_buf*) {}

void Wait(int, int, int timeout_ms) {
  SDL_WaitEventTimeout(nullptr, timeout_ms);
}

std::optional<std::string> ReadSelection(const std::string&, bool) {
  return "";
}

}  // namespace kryvon::display_server
