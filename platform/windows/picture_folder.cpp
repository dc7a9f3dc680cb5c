// SPDX-License-Identifier: MIT
// The snapshots' folder on Windows: its UTF-8 name through the wide-character file functions, each
// picture created new under a temporary name and moved into place, replacing what had its name.
#include "platform/posix/picture_folder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

namespace kryvon {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// errno for the last Windows error, for the one report of a failure.
void SetErrno() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    default:
      errno = EIO;
  }
}

std::wstring InFolder(const std::string& folder, const std::string& name) {
  return Wide(folder) + L"\\" + Wide(name);
}

}  // namespace

PictureFolder::~PictureFolder() = default;

bool PictureFolder::Open() {
  if (folder_fd_ >= 0) return true;
  std::error_code ignored;  // an existing folder, or one that cannot be made: the check tells
  std::filesystem::create_directories(std::filesystem::path(Wide(path_)), ignored);
  const DWORD attributes = GetFileAttributesW(Wide(path_).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetErrno();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    errno = ENOTDIR;
    return false;
  }
  folder_fd_ = 0;  // the folder is there; its files are reached by name
  return true;
}

std::FILE* PictureFolder::CreateTemporary(const char* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, ".%s.%lu.%d", name,
                  static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    temporary_ = temporary;
    // CREATE_NEW never opens what is there, a link included.
    const HANDLE handle = CreateFileW(InFolder(path_, temporary_).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      SetErrno();
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
      if (fd >= 0) {
        _close(fd);
      } else {
        CloseHandle(handle);
      }
      DeleteFileW(InFolder(path_, temporary_).c_str());
      errno = ENOMEM;
    }
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

bool PictureFolder::Finish(std::FILE* file, bool written, const char* name) {
  int error = errno;
  if (std::fclose(file) != 0) {
    if (written) error = errno;
    written = false;
  }
  if (written && !MoveFileExW(InFolder(path_, temporary_).c_str(), InFolder(path_, name).c_str(),
                              MOVEFILE_REPLACE_EXISTING)) {
    SetErrno();
    error = errno;
    written = false;
  }
  if (!written) {
    DeleteFileW(InFolder(path_, temporary_).c_str());
    errno = error;
  }
  return written;
}

}  // namespace kryvon
