// SPDX-License-Identifier: MIT
// Whole writes on Windows: straight to the descriptor's handle, never through the C library's text
// mode, so that a line feed stays one byte.
#include "platform/posix/write_all.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

namespace kryvon {

bool WriteAll(int fd, std::string_view bytes) {
  const intptr_t given = _get_osfhandle(fd);
  const auto handle = reinterpret_cast<HANDLE>(given);
  // -2: a program without a console whose start gave it no such handle; it takes what is written
  // as the null device does.
  if (given == -2) return true;
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) {
      const DWORD error = GetLastError();
      errno = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA          ? EPIPE
              : error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC
                                                                            : EIO;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace kryvon
