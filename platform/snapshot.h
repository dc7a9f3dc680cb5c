// SPDX-License-Identifier: MIT
// Writes a PNG picture of the screen, as the user sees it, whenever the program starts to wait
// with a complete screen: DIR/0001.png, DIR/0002.png, ...
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/presentation.h"
#include "platform/posix/picture_folder.h"

namespace kryvon {

// The PNG file of a picture of attributes: 4 bits a pixel, each palette entry its attribute's
// colour. Pictures taken one after another share most of their text rows: the image data is made
// of one piece a text row (14 pixel rows, a deflate block ending on a byte), and the encoder keeps
// each piece it made by what the row holds, with its sums, for the pictures after.
class SnapshotEncoder {
 public:
  SnapshotEncoder();
  ~SnapshotEncoder();
  SnapshotEncoder(const SnapshotEncoder&) = delete;
  SnapshotEncoder& operator=(const SnapshotEncoder&) = delete;

  // The file's bytes, valid until the next call.
  const std::vector<std::uint8_t>& Encode(const Page& picture, const std::array<Rgb, 16>& colours);
  // The visible page of `frame` (blank on the start-up text display): each text row known by what
  // was written and drawn on it, so that a row seen before needs no pixels made, or by its pixels
  // when its steps are not all kept.
  const std::vector<std::uint8_t>& Encode(const FrameView& frame,
                                          const std::array<Rgb, 16>& colours);

 private:
  struct Piece;
  void Begin(const std::array<Rgb, 16>& colours);
  // The piece of the row whose key is in key_[0, key_size): a known one, or null.
  const Piece* Find(std::size_t key_size, std::uint64_t hash) const;
  // A new piece for that key, of the row's packed pixel rows `lines`.
  const Piece& Add(std::size_t key_size, std::uint64_t hash, const std::uint8_t* lines);
  void Append(const Piece& piece);
  // The hash of the key in key_[0, key_size), its first pixel row's by above_hash_.
  std::uint64_t KeyHash(std::size_t key_size) const;
  // The key of a row is its packed pixels: its piece, found or made.
  void AppendByPixels();
  const std::vector<std::uint8_t>& Finish();

  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> slots_;  // by a hash of its key, each piece's index + 1; 0 free
  std::vector<std::uint8_t> key_;     // the key of the row at hand
  std::unique_ptr<Page> unpacked_;    // the pixels of rows known by their steps, when made
  std::vector<std::uint8_t> file_;
  std::uint32_t crc_ = 0;         // of the image data's chunk so far
  std::uint32_t adler_ = 1;       // of the filtered pixel rows so far
  std::uint64_t above_hash_ = 0;  // of the pixel row at the start of key_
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
};

}  // namespace kryvon
