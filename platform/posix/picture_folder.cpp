// SPDX-License-Identifier: MIT
#include "platform/posix/picture_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kryvon {

PictureFolder::~PictureFolder() {
  if (folder_fd_ >= 0) close(folder_fd_);
}

bool PictureFolder::Open() {
  if (folder_fd_ >= 0) return true;
  // Each folder on the way made when missing, by mkdir rather than std::filesystem, which would
  // bring the C++ library's streams and locales into the program. An existing folder, or one that
  // cannot be made: open() tells.
  for (std::size_t slash = path_.find('/', 1); slash != std::string::npos;
       slash = path_.find('/', slash + 1))
    mkdir(path_.substr(0, slash).c_str(), 0777);
  mkdir(path_.c_str(), 0777);
  folder_fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder_fd_ >= 0;
}

std::FILE* PictureFolder::CreateTemporary(const char* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, ".%s.%lu.%d", name,
                  static_cast<unsigned long>(getpid()), attempt);
    temporary_ = temporary;
    const int fd = openat(folder_fd_, temporary_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::FILE* file = fdopen(fd, "wb");
      if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlinkat(folder_fd_, temporary_.c_str(), 0);
        errno = error;
      }
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool PictureFolder::Finish(std::FILE* file, bool written, const char* name) {
  int error = errno;
  if (std::fclose(file) != 0) {
    if (written) error = errno;
    written = false;
  }
  if (written && renameat(folder_fd_, temporary_.c_str(), folder_fd_, name) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    unlinkat(folder_fd_, temporary_.c_str(), 0);
    errno = error;
  }
  return written;
}

}  // namespace kryvon
