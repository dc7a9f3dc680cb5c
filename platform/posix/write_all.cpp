// SPDX-License-Identifier: MIT
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kryvon {

bool WriteAll(int fd, std::string_view bytes) {
  constexpr int kFullWait_ms = 100;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, kFullWait_ms);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace kryvon
