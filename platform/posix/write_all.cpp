// SPDX-License-Identifier: MIT
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace kryvon {

bool WriteAll(int fd, std::string_view bytes) {
  constexpr int kFullWait_ms = 100;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    // A write cut short (a signal came, or the descriptor is full) waits for a reader: one that
    // stalls does not hold up a requested end.
    const bool cut_short =
        written > 0 ? static_cast<std::size_t>(written) < bytes.size()
                    : written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if (cut_short && signals::QuitRequested()) {
      errno = EINTR;
      return false;
    }
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (cut_short) {
      if (errno != EINTR) {
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, kFullWait_ms);
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace kryvon
