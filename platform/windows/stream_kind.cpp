// SPDX-License-Identifier: MIT
// What a standard stream is on Windows: its handle's file type, and the console for a terminal.
#include "platform/posix/stream_kind.h"

#include <io.h>
#include <windows.h>

namespace kryvon {

StreamKind StreamKindOf(int fd) {
  const intptr_t given = _get_osfhandle(fd);
  // -2: a program without a console whose start gave it no such handle.
  if (given == -1 || given == -2 || given == 0) return StreamKind::Closed;
  const auto handle = reinterpret_cast<HANDLE>(given);
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(handle, &mode) ? StreamKind::Terminal : StreamKind::CharacterDevice;
    }
    case FILE_TYPE_DISK:
      return StreamKind::RegularFile;
    case FILE_TYPE_PIPE:
      return StreamKind::Pipe;
    default:
      return GetLastError() == NO_ERROR ? StreamKind::Other : StreamKind::Closed;
  }
}

std::string_view Describe(StreamKind kind) {
  switch (kind) {
    case StreamKind::Terminal:
      return "a console";
    case StreamKind::RegularFile:
      return "a file";
    case StreamKind::Pipe:
      return "a pipe";
    case StreamKind::Socket:
      return "a socket";
    case StreamKind::CharacterDevice:
      return "a device that is not a console";
    case StreamKind::Closed:
      return "closed";
    case StreamKind::Other:
      return "neither a console, a file nor a pipe";
  }
  return "";
}

// The Windows console is the one terminal, described by its own modes rather than a terminal type:
// with its virtual-terminal processing it takes the sequences of the terminal presentation.
bool TerminalTypeKnown(std::string_view) {
  return true;
}

}  // namespace kryvon
