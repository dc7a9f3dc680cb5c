// SPDX-License-Identifier: MIT
#include "platform/posix/stream_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kryvon {

StreamKind StreamKindOf(int fd) {
  struct stat status {};
  // Whatever makes fstat fail, the stream counts as closed.
  if (fstat(fd, &status) != 0) return StreamKind::Closed;
  // Asked before the file type: a terminal is a character device too, and S_ISCHR below would
  // claim it.
  if (isatty(fd) != 0) return StreamKind::Terminal;
  if (S_ISREG(status.st_mode)) return StreamKind::RegularFile;
  if (S_ISFIFO(status.st_mode)) return StreamKind::Pipe;
  if (S_ISSOCK(status.st_mode)) return StreamKind::Socket;
  if (S_ISCHR(status.st_mode)) return StreamKind::CharacterDevice;
  return StreamKind::Other;
}

std::string_view Describe(StreamKind kind) {
  switch (kind) {
    case StreamKind::Terminal:
      return "a terminal";
    case StreamKind::RegularFile:
      return "a file";
    case StreamKind::Pipe:
      return "a pipe";
    case StreamKind::Socket:
      return "a socket";
    case StreamKind::CharacterDevice:
      return "a device that is not a terminal";
    case StreamKind::Closed:
      return "closed";
    case StreamKind::Other:
      return "neither a terminal, a file, a pipe nor a socket";
  }
  return "";
}

std::string TerminfoEntry(std::string_view term) {
  // The name becomes part of a path: a slash or a leading dot could lead to another folder, and an
  // empty name has no term[0] for the subfolder.
  if (term.empty() || term.find('/') != std::string_view::npos || term[0] == '.') return "";
  // Where the curses libraries look, in their order.
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own && *own) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    const std::string dirs = list;
    std::size_t start = 0;
    // With `<=`, an empty entry after a trailing colon still counts. An empty entry stands for the
    // system folder: "/a::/b" gives /a, /usr/share/terminfo, /b.
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      folders.push_back(end > start ? dirs.substr(start, end - start) : "/usr/share/terminfo");
      start = end + 1;
    }
  }
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    folders.emplace_back(folder);
  char hex[3];
  // Without the cast, a byte from 0x80 up could be negative and print as ffffff.., cut short by
  // the buffer.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    // Entries lie in a subfolder named by the first letter or by its hex code: for "xterm",
    // x/xterm, then 78/xterm. Both are tried before the next folder.
    for (const std::string& entry : {folder + '/' + term[0] + '/' + std::string(term),
                                     folder + '/' + hex + '/' + std::string(term)}) {
      if (access(entry.c_str(), R_OK) == 0) return entry;
    }
  }
  return "";
}

bool TerminalTypeKnown(std::string_view term) {
  return !TerminfoEntry(term).empty();
}

}  // namespace kryvon
