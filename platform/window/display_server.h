// SPDX-License-Identifier: MIT
// What the window does with its display server beyond SDL: the one part of the window that
// differs between platforms. On Linux (x11_server.cpp): the drivers the environment names, the X
// connection's descriptor, a connection that breaks, the least size told to the window manager and
// selections read in pieces. On Windows (platform/windows/display_server.cpp): SDL does it all.
#pragma once

#include <SDL.h>

#include <csetjmp>
#include <optional>
#include <string>

namespace kryvon::display_server {

// The video drivers to try for the displays the environment names ("x11", "wayland" or both, for
// SDL_HINT_VIDEODRIVER); empty, with why in `error`, when it names none.
std::string NamedDrivers(std::string& error);
// Why the named displays gave no window.
std::string NoAnswer();

struct Connection {
  int event_fd = -1;  // readable when events come; -1 when there is none to wait on
  std::string name;   // for reading selections through a connection of their own; or empty
};
// Takes up the server of the window just made: its connection, its loss, its least size.
Connection Attach(SDL_Window* window, int minimum_width, int minimum_height);

// The connection to the server broke: nothing must be drawn or waited for any more.
bool Lost();
// While armed (not null), a connection that breaks jumps to `jump` on the thread that armed it.
void ArmLostJump(std::jmp_buf* jump);

// Waits up to `timeout_ms` for `event_fd` or `wake_fd` to be readable.
void Wait(int event_fd, int wake_fd, int timeout_ms);

// A selection's text read from the server `name`: the clipboard, or the primary selection. Empty
// when the selection has no owner; nothing when its owner gave no text.
std::optional<std::string> ReadSelection(const std::string& name, bool primary_selection);

}  // namespace kryvon::display_server
