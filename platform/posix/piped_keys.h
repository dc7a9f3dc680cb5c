// SPDX-License-Identifier: MIT
// Keys from standard input when it is a file or a pipe: each byte is the key with that code.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "console/key_source.h"

namespace kryvon {

class PipedKeys final : public KeySource {
 public:
  explicit PipedKeys(int fd = 0) : fd_(fd) {}

  Key ReadKey() override;
  // Bytes already read, or readable without waiting.
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;
  // Called before each wait for input and whenever `idle_fd` becomes readable meanwhile (a window
  // keeps answering its events); without such a descriptor (-1), every 50 ms. Returning true ends
  // the wait as a request to quit.
  void SetIdle(int idle_fd, std::function<bool()> idle) {
    idle_fd_ = idle_fd;
    idle_ = std::move(idle);
  }

  // The input ended while a key was wanted, and its lines had line feeds but no carriage return
  // (byte 13, Enter): the sign of a text file fed as it is.
  bool EndedWithoutCarriageReturn() const {
    return ended_ && line_feed_seen_ && !carriage_return_seen_;
  }

 private:
  // Reads what is there; waits for input only when `wait`. False at the end of the input, or when
  // a signal's request ends the wait.
  bool Fill(bool wait);

  int fd_ = 0;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool quit_ = false;
  bool ended_ = false;
  bool line_feed_seen_ = false;
  bool carriage_return_seen_ = false;
  int idle_fd_ = -1;
  std::function<bool()> idle_;
};

}  // namespace kryvon
