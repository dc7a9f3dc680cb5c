// SPDX-License-Identifier: MIT
// Writes a PNG picture of the screen, as the user sees it, whenever the program starts to wait
// with a complete screen: DIR/0001.png, DIR/0002.png, ...
#pragma once

#include <string>

#include "console/presentation.h"

namespace kryvon {

class SnapshotWriter final : public Presentation {
 public:
  explicit SnapshotWriter(std::string folder) : folder_(std::move(folder)) {}
  void Show(const Frame& frame, WaitPoint point) override;

 private:
  bool Write(const Frame& frame, const std::string& path);

  std::string folder_;
  int count_ = 0;
  bool folder_ready_ = false;
  bool failed_ = false;  // reported once
};

// The picture of a frame: 640 x 350 RGB, each pixel its attribute's colour in the live palette.
void RenderRgb(const Frame& frame, std::uint8_t* rgb);

// A PNG file of width x height RGB pixels, row by row; false (and no file) when it cannot be
// written.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb);

}  // namespace kryvon
