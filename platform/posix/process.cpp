// SPDX-License-Identifier: MIT
#include "platform/posix/process.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kryvon {

void PrepareStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

bool LocaleIsUtf8() {
  // The name that newlocale reads for LC_CTYPE.
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // The C library's own locales are known without loading a locale's files, the costliest step
  // of the program's own start: the built-in C (POSIX) locale writes ASCII, and its UTF-8 twin
  // ships with the C library (Debian's libc-bin, glibc's own from 2.35).
  if (name.empty() || name == "C" || name == "POSIX") return false;
  if (name == "C.UTF-8" || name == "C.utf8") return true;
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const std::string_view codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset == "UTF-8";
  freelocale(locale);
  return utf8;
}

bool SameTerminal() {
  struct stat input {
  }, output{};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         input.st_rdev == output.st_rdev;
}

bool ErrorsOnOutputTerminal() {
  struct stat error {
  }, output{};
  return isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) && fstat(STDERR_FILENO, &error) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && error.st_rdev == output.st_rdev;
}

void EnlargePipe(int fd) {
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace kryvon
