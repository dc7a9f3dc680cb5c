// SPDX-License-Identifier: MIT
#include "platform/transcript.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/posix/message.h"
#include "platform/posix/write_all.h"

namespace kryvon {
namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

// The number the screen gave every row of the page alike, or 0.
std::uint64_t PageNumber(const FrameView& frame) {
  const std::uint64_t number = frame.MadeBy(1);
  for (int row = 2; row <= kRows && number != 0; ++row) {
    if (frame.MadeBy(row) != number) return 0;
  }
  return number;
}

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
  page_ = nullptr;
  const std::uint64_t number = frame.graphics() ? PageNumber(frame) : 0;
  const CursorMark& mark = frame.mark();
  auto same_mark = [&mark](const CursorMark& other) {
    return mark.shown == other.shown &&
           (!mark.shown || (mark.row == other.row && mark.column == other.column &&
                            mark.insert == other.insert && mark.attribute == other.attribute));
  };
  for (KeptPage& kept : kept_pages_) {
    if (number != 0 && kept.number == number && same_mark(kept.mark)) {
      kept.used = ++uses_;
      page_ = &kept;
      rows_from_ = &kept;
      damage_.Seen(frame);  // the rows that change from here on are read again
      return;
    }
  }
  const Damage& damage = damage_.Look(frame);
  // The rows of the page written last, when it was a kept one: read again only where changed.
  if (rows_from_) rows_ = rows_from_->rows;
  rows_from_ = nullptr;
  for (int row = 1; row <= kRows; ++row) {
    std::string& line = rows_[static_cast<std::size_t>(row - 1)];
    if (!frame.graphics()) {
      line.clear();
    } else if (damage.Row(row)) {
      reader_.ReadRowText(frame, row, line);
    }
  }
  if (number == 0) return;
  KeptPage& kept =
      *std::min_element(kept_pages_.begin(), kept_pages_.end(),
                        [](const KeptPage& a, const KeptPage& b) { return a.used < b.used; });
  kept.number = number;
  kept.mark = mark;
  kept.rows = rows_;
  kept.text.clear();
  for (const std::string& line : rows_) {
    kept.text += line;
    kept.text += '\n';
  }
  kept.used = ++uses_;
  page_ = &kept;
}

void Transcript::Show(const FrameView& frame, WaitPoint point) {
  if (stopped_) return;
  if (point == WaitPoint::Key) {
    Flush();  // the program waits: the reader sees all there is
    return;
  }
  // No memory left ends the program by its one way out (main), as anywhere else.
  Update(frame);
  if (page_) {
    pending_ += page_->text;
  } else {
    for (const std::string& line : rows_) {
      pending_ += line;
      pending_ += '\n';
    }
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
