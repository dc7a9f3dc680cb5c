// SPDX-License-Identifier: MIT
#include "platform/transcript.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/posix/message.h"
#include "platform/posix/write_all.h"

namespace kryvon {
namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

}  // namespace

std::string Transcript::Text(const FrameView& frame, CellForm form) {
  auto reader = std::make_unique<CellReader>(form);
  std::string out;
  std::string line;
  for (int row = 1; row <= kRows; ++row) {
    if (frame.graphics()) {
      reader->ReadRowText(frame, row, line);
      out += line;
    }
    out += '\n';
  }
  out += "\f\n";
  return out;
}

void Transcript::Update(const FrameView& frame) {
  const Damage& damage = damage_.Look(frame);
  for (int row = 1; row <= kRows; ++row) {
    std::string& line = rows_[static_cast<std::size_t>(row - 1)];
    if (!frame.graphics()) {
      line.clear();
    } else if (damage.Row(row)) {
      reader_.ReadRowText(frame, row, line);
    }
  }
}

void Transcript::Show(const FrameView& frame, WaitPoint point) {
  if (stopped_) return;
  if (point == WaitPoint::Key) {
    Flush();  // the program waits: the reader sees all there is
    return;
  }
  // No memory left ends the program by its one way out (main), as anywhere else.
  Update(frame);
  for (const std::string& line : rows_) {
    pending_ += line;
    pending_ += '\n';
  }
  pending_ += "\f\n";
  if (point == WaitPoint::Leaving || pending_.size() >= kFlushSize) Flush();
}

void Transcript::Flush() {
  if (stopped_ || pending_.empty()) return;
  if (!WriteAll(fd_, pending_)) Stop(errno);
  pending_.clear();
}

void Transcript::Stop(int error) {
  // The program goes on without a transcript. A reader that has gone (EPIPE), or one that stalled
  // while the program was asked to end (EINTR), is no failure to report.
  stopped_ = true;
  pending_.clear();
  if (error != EPIPE && error != EINTR)
    ReportError(std::string("cannot write the transcript: ") + std::strerror(error));
}

}  // namespace kryvon
