// SPDX-License-Identifier: MIT
#include "platform/text/transcript.h"

#include "platform/posix/write_all.h"

namespace kryvon {

std::string Transcript::Text(const Frame& frame, CellForm form) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    if (frame.graphics && frame.page != nullptr) {
      out += ReadRowText(*frame.page, row, frame.mark, form);
    }
    out += '\n';
  }
  out += "\f\n";
  return out;
}

void Transcript::Show(const Frame& frame, WaitPoint point) {
  if (stopped_ || point == WaitPoint::Key) return;
  // EPIPE and the like: the reader has gone, and the program goes on without a transcript.
  if (!WriteAll(fd_, Text(frame, form_))) stopped_ = true;
}

}  // namespace kryvon
