// SPDX-License-Identifier: MIT
// Writes a PNG picture of the screen, as the user sees it, whenever the program starts to wait
// with a complete screen: DIR/0001.png, DIR/0002.png, ...
#pragma once

#include <memory>
#include <string>

#include "console/damage.h"
#include "console/presentation.h"

namespace kryvon {

class SnapshotWriter final : public Presentation {
 public:
  explicit SnapshotWriter(std::string folder);
  ~SnapshotWriter() override;
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // Each picture is written whole under a temporary name inside the folder, then renamed into
  // place: nothing outside the folder is written through a link, and no partial picture ever has
  // its final name. A failure (no room, a file size limit, no memory) is reported once.
  void Show(const FrameView& frame, WaitPoint point) override;

 private:
  bool OpenFolder();
  bool Write(const FrameView& frame, const char* name);

  std::string folder_;
  int folder_fd_ = -1;
  int count_ = 0;
  bool reported_ = false;
  // The attributes of the last picture, brought up to date row by row.
  std::unique_ptr<Page> picture_;
  DamageTracker damage_;
};

// A PNG file of width x height RGB pixels, row by row; false (and no file) when it cannot be
// written.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb);

}  // namespace kryvon
