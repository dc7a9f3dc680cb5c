// SPDX-License-Identifier: MIT
// The folder that snapshots go to, and the file operations that keep each picture whole: written
// under a temporary name of the program's own, then renamed into place. The one part of the
// snapshots that differs between POSIX (descriptors relative to the folder) and Windows (UTF-8
// names through the wide-character file functions).
#pragma once

#include <cstdio>
#include <string>

namespace kryvon {

class PictureFolder {
 public:
  explicit PictureFolder(std::string path) : path_(std::move(path)) {}
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  // Opens the folder, made when missing; false (errno) when it cannot be had.
  bool Open();
  // A new file in the folder, open for writing, under a temporary name for `name`: an exclusive
  // create that never follows a link someone left there. Null (errno) when none can be made.
  std::FILE* CreateTemporary(const char* name);
  // Closes `file`; when it was `written` whole, renames it to `name`, replacing whatever had that
  // name (a link included, never written through). Otherwise the temporary file goes. False
  // (errno) when the picture did not arrive under its name.
  bool Finish(std::FILE* file, bool written, const char* name);

 private:
  std::string path_;
  int folder_fd_ = -1;  // POSIX: the folder's descriptor; Windows: 0 once the folder is there
  std::string temporary_;
};

}  // namespace kryvon
