// SPDX-License-Identifier: MIT
// Writing to a file descriptor until every byte is out.
#pragma once

#include <string_view>

namespace kryvon {

// Writes all of `bytes`, retrying after interruptions and waiting while a non-blocking descriptor
// is full. False when the descriptor takes no more (closed, its reader gone, the disk full), and
// (errno EINTR) when the program was asked to end by a signal and the descriptor had no room: from
// that signal on, no write waits. Safe in a signal handler: it uses only write, poll and fcntl.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kryvon
