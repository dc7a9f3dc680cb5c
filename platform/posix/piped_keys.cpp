// SPDX-License-Identifier: MIT
#include "platform/posix/piped_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/signals.h"

namespace kryvon {

namespace {
constexpr int kIdleInterval_ms = 50;
}  // namespace

bool PipedKeys::Fill(bool wait) {
  // Reads only into an empty buffer, so a refill never overwrites bytes not yet taken.
  while (start_ == end_ && !at_end_ && !quit_) {
    // Leaves at_end_ and quit_ unset, which is how ReadKey tells an interruption from the end of
    // input.
    if (wait && signals::RequestPending()) return false;
    if (wait && idle_ && idle_()) {
      quit_ = true;
      break;
    }
    // No wait for a mere look; 50 ms turns when the idle callback has no descriptor to wake it;
    // otherwise no time limit.
    const int timeout_ms = !wait ? 0 : idle_ && idle_fd_ < 0 ? kIdleInterval_ms : -1;
    const signals::Readiness readiness = signals::WaitToRead(fd_, timeout_ms, idle_fd_);
    if (readiness == signals::Readiness::Failed) {
      at_end_ = true;
      break;
    }
    if (readiness == signals::Readiness::NotYet) {
      if (!wait) return false;
      continue;
    }
    // The size as both read()s take it: POSIX size_t, Windows unsigned int.
    const auto count = read(fd_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
    if (count > 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      // A count of 0 is the end of the input, and so is any error but EINTR, after which the loop
      // tries again.
      at_end_ = true;
    }
  }
  return start_ != end_;
}

Key PipedKeys::ReadKey() {
  // Once set, quit_ stays, and bytes still in the buffer are no longer handed out.
  if (quit_) return Key::Of(KeyKind::Quit);
  if (!Fill(true)) {
    if (quit_) return Key::Of(KeyKind::Quit);
    if (!at_end_) return Key::Of(KeyKind::Interrupted);
    // Set here and not in Fill, since KeyWaiting may also meet the end without a key being wanted.
    ended_ = true;
    return Key::Of(KeyKind::EndOfInput);
  }
  const unsigned char byte = buffer_[start_++];
  if (byte == '\n') line_feed_seen_ = true;
  if (byte == '\r') carriage_return_seen_ = true;
  return KeyFromPipedByte(byte);
}

bool PipedKeys::KeyWaiting() {
  return Fill(false);
}

void PipedKeys::Pause(int duration_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(duration_ms);
  for (;;) {
    if (idle_ && idle_()) quit_ = true;
    // Measured from the deadline each round, so early wakes do not lengthen the pause. With an
    // idle callback and no descriptor, 120 ms passes in slices of about 50, 50 and 20.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || quit_ || signals::RequestPending()) return;
    const int slice_ms = static_cast<int>(
        idle_ && idle_fd_ < 0 ? std::min<decltype(left)>(left, kIdleInterval_ms) : left);
    signals::WaitToRead(-1, slice_ms, idle_fd_);
  }
}

}  // namespace kryvon
