#include "platform/transcript.h"

#include <unistd.h>

#include <cerrno>

#include "console/cell_reader.h"
#include "console/codepage.h"

namespace kryvon {
namespace {}  // namespace

std::string Transcript::Text(const Frame& frame) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    if (frame.graphics && frame.page != nullptr) {
      std::string line;
      std::size_t kept = 0;  // length up to the last cell that is not a blank
      for (int column = 1; column <= kColumns; ++column) {
        const char32_t character = ReadCellGlyph(*frame.page, row, column, frame.mark).character;
        AppendUtf8(line, character);
        if (character != U' ') kept = line.size();
      }
      line.resize(kept);
      out += line;
    }
    out += '\n';
  }
  out += "\f\n";
  return out;
}

void Transcript::Show(const Frame& frame, WaitPoint point) {
  if (stopped_ || point == WaitPoint::Key) return;
  const std::string text = Text(frame);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd_, data, left);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      stopped_ = true;  // EPIPE and the like: the reader has gone
      return;
    }
  }
}

}  // namespace kryvon
