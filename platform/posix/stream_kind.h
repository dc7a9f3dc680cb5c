// SPDX-License-Identifier: MIT
// What a standard stream is connected to, as far as the choice of presentation and keys cares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kryvon {

enum class StreamKind : std::uint8_t {
  Terminal,
  RegularFile,
  Pipe,
  Socket,
  CharacterDevice,  // not a terminal: /dev/null and the like
  Closed,
  Other,  // a directory, a block device...
};

StreamKind StreamKindOf(int fd);

// For messages: "a terminal", "/dev/null or another device"...
std::string_view Describe(StreamKind kind);

// The file of the terminal description database (terminfo) that describes the terminal type
// `term`, where the curses libraries look first; empty when none does.
std::string TerminfoEntry(std::string_view term);

// Whether the terminal description database knows the terminal type `term`.
bool TerminalTypeKnown(std::string_view term);

}  // namespace kryvon
