// SPDX-License-Identifier: MIT
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace kryvon {
namespace {

// One write that takes what the descriptor has room for and never waits.
ssize_t WriteWithoutWaiting(int fd, std::string_view bytes) {
  const int flags = fcntl(fd, F_GETFL);
  const bool switched =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  const int saved_errno = errno;
  if (switched) fcntl(fd, F_SETFL, flags);
  errno = saved_errno;
  return written;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  constexpr int kFullWait_ms = 100;
  while (!bytes.empty()) {
    // Once the program was asked to end, no write waits: a reader that stalls does not hold up
    // the end.
    const ssize_t written = signals::EndSignalled() ? WriteWithoutWaiting(fd, bytes)
                                                    : write(fd, bytes.data(), bytes.size());
    // A write cut short (a signal came, or the descriptor is full) waits for a reader.
    const bool cut_short =
        written > 0 ? static_cast<std::size_t>(written) < bytes.size()
                    : written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if (cut_short && signals::EndSignalled()) {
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
