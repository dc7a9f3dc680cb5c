#include "platform/posix/piped_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace kryvon {

namespace {
constexpr int kIdleInterval_ms = 50;
}  // namespace

bool PipedKeys::Fill(bool wait) {
  while (start_ == end_ && !at_end_ && !quit_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    const int timeout_ms = !wait ? 0 : idle_ ? kIdleInterval_ms : -1;
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (idle_ && idle_()) quit_ = true;
    if (ready < 0 && errno != EINTR) {
      at_end_ = true;
      break;
    }
    if (fds[1].revents & POLLIN) {
      signals::DrainWake();
      if (signals::TerminationRequested()) return false;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!wait) return false;
      continue;
    }
    const ssize_t count = read(fd_, buffer_.data(), buffer_.size());
    if (count > 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      at_end_ = true;
    }
  }
  return start_ != end_;
}

Key PipedKeys::ReadKey() {
  if (signals::TerminationRequested() || quit_) return Key::Of(KeyKind::Quit);
  if (signals::TakeBreak()) return Key::Of(KeyKind::Break);
  if (!Fill(true)) {
    if (signals::TerminationRequested() || quit_) return Key::Of(KeyKind::Quit);
    return Key::Of(KeyKind::EndOfInput);
  }
  return KeyFromPipedByte(buffer_[start_++]);
}

bool PipedKeys::KeyWaiting() {
  return Fill(false);
}

void PipedKeys::Pause(int duration_ms) {
  pollfd wake{signals::WakeFd(), POLLIN, 0};
  poll(&wake, wake.fd >= 0 ? 1 : 0, duration_ms);
  if (idle_ && idle_()) quit_ = true;
}

}  // namespace kryvon
