// SPDX-License-Identifier: MIT
// The terminal's own modes, taken over for raw keys and given back on every way out: the one part
// of the terminal's keys that differs between POSIX terminals (termios) and the Windows console
// (its console modes). Only one terminal is taken over at a time.
#pragma once

#include <cstddef>
#include <string>

namespace kryvon::terminal_mode {

// Takes the terminal whose keys come on `in_fd` over: raw keys, and with `screen_fd` >= 0 its
// screen too (its output processing off, `enter_text` written), `restore_text` written back when
// it is given back. False, and nothing changed, when `in_fd` is no terminal.
bool TakeOver(int in_fd, int screen_fd, const char* enter_text, const char* restore_text);
// Gives the terminal back for good (nothing when none is taken over).
void GiveBack();
// A terminal is taken over now.
bool Owned();
// Stops the program as Ctrl-Z does, with the terminal given back until the resume; nothing where
// there is no such stop.
void Suspend();

enum class Read { Bytes, Nothing, Closed };
// Appends what the terminal on `fd` sends within `timeout_ms` (-1: until something happens) to
// `bytes`. Nothing: nothing in time, or a signal came (the caller looks again).
Read ReadKeys(int fd, std::string& bytes, int timeout_ms);

// The size of the terminal on `fd`; false when it cannot tell.
bool Size(int fd, int& columns, int& rows);

}  // namespace kryvon::terminal_mode
