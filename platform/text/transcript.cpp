#include "platform/text/transcript.h"

#include "platform/posix/write_all.h"
#include "platform/text/cell_reader.h"
#include "platform/text/codepage.h"

namespace kryvon {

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
  // EPIPE and the like: the reader has gone, and the program goes on without a transcript.
  if (!WriteAll(fd_, Text(frame))) stopped_ = true;
}

}  // namespace kryvon
