// SPDX-License-Identifier: MIT
// Writes a PNG picture of the screen, as the user sees it, whenever the program starts to wait
// with a complete screen: DIR/0001.png, DIR/0002.png, ...
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/damage.h"
#include "console/presentation.h"
#include "platform/posix/picture_folder.h"

namespace kryvon {

// The PNG file of a picture of attributes: 4 bits a pixel, each palette entry its attribute's
// colour. Pictures taken one after another share most of their pixel rows: the encoder keeps the
// code of each row it has seen below each row above it.
class SnapshotEncoder {
 public:
  SnapshotEncoder();
  ~SnapshotEncoder();
  SnapshotEncoder(const SnapshotEncoder&) = delete;
  SnapshotEncoder& operator=(const SnapshotEncoder&) = delete;

  // The file's bytes, valid until the next call.
  const std::vector<std::uint8_t>& Encode(const Page& picture, const std::array<Rgb, 16>& colours);

 private:
  struct RowCode;
  static void Code(const std::uint8_t* row, const std::uint8_t* above, RowCode& code);
  const RowCode& CodeOf(const std::uint8_t* row, const std::uint8_t* above, std::uint64_t hash);

  std::vector<RowCode> known_rows_;
  std::vector<std::uint32_t> slots_;  // by a hash of its bytes, each known row's index + 1; 0 free
  std::unique_ptr<RowCode> unchanged_row_;  // a row like the one above it
  std::vector<std::uint64_t> words_;        // the deflate stream as it is made
  std::vector<std::uint8_t> file_;
};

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
  bool Write(const FrameView& frame, const char* name);

  std::string folder_;
  PictureFolder files_;
  SnapshotEncoder encoder_;
  int count_ = 0;
  bool reported_ = false;
  // The attributes of the last picture, brought up to date row by row.
  std::unique_ptr<Page> picture_;
  DamageTracker damage_;
};

}  // namespace kryvon
