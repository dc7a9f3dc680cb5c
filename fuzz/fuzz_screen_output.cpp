// SPDX-License-Identifier: MIT
// What the screen becomes outside the program, for screens drawn at random: the transcript's text,
// the terminal renderer's bytes and the picture a snapshot encodes. The transcript is 25 lines of
// whole UTF-8 and a form feed; the terminal receives whole escape sequences and whole UTF-8 (drawn
// whole at first, then only where the screen changed) and no other control bytes than carriage
// returns and line feeds; the picture is the visible page's pixels.
//
// Input: operations on the graphics screen, a byte each with its arguments after it: 0 a
// character, 1 a cursor move, 2 a foreground, 3 a palette entry, 4 a box, 5 a circle, 6 a new line
// or a clearing, 7 a look (the cursor mark's form, then the checks of everything outside).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "platform/terminal/display.h"
#include "platform/transcript.h"
#include "tests/support/terminal_bytes.h"

namespace kryvon::fuzz {
namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void CheckTranscript(const FrameView& frame, CellForm form) {
  const std::string text = Transcript::Text(frame, form);
  Check(testing::BrokenSequences(text).empty(), "the transcript is whole UTF-8");
  std::size_t lines = 0;
  for (const char c : text) {
    Check(static_cast<unsigned char>(c) >= 32 || c == '\n' || c == '\f',
          "the transcript holds no control bytes");
    if (c == '\n') ++lines;
  }
  Check(lines == kRows + 1 && text.ends_with("\f\n"), "25 lines and a form feed");
}

void CheckTerminalBytes(const std::string& bytes) {
  Check(testing::BrokenSequences(bytes).empty(), "the terminal receives whole sequences");
  for (const char c : bytes) {
    // Esc, and carriage return and line feed as the shortest cursor moves.
    Check(static_cast<unsigned char>(c) >= 32 || c == '\x1b' || c == '\r' || c == '\n',
          "no control bytes but Esc, CR and LF");
  }
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  if (size < 2) return 0;
  Bytes in(data, size);
  const std::uint8_t flags = in.Next();
  const auto form = static_cast<CellForm>(flags % 4);
  static const auto picture = std::make_unique<Page>();
  auto screen = std::make_unique<Screen>();
  screen->SelectGraphics(0, 0);
  // Every colour depth, with and without the Linux console's cursor shapes.
  const TerminalCapabilities terminal{static_cast<ColourDepth>((flags >> 2) % 5), true,
                                      (flags & 0x20) != 0, true};
  TerminalRenderer renderer(terminal, form);
  std::string out;
  renderer.RenderTextDisplay(out);
  CheckTerminalBytes(out);
  while (!in.empty()) {
    const std::uint8_t op = in.Next();
    switch (op % 8) {
      case 0:
        screen->WriteChar(in.Next());
        break;
      case 1:
        screen->MoveCursor(1 + in.Next() % kRows, 1 + in.Next() % kColumns);
        break;
      case 2:
        screen->SetForeground(in.Next() & 15);
        break;
      case 3:
        screen->SetPaletteEntry(in.Next() & 15, in.Next() & 63);
        break;
      case 4: {
        const int x1 = in.Next() * kScreenWidth / 256, y1 = in.Next() * kScreenHeight / 256;
        const int x2 = in.Next() * kScreenWidth / 256, y2 = in.Next() * kScreenHeight / 256;
        screen->DrawBox(x1, y1, x2, y2);
        break;
      }
      case 5: {
        const int x = in.Next() * kScreenWidth / 256, y = in.Next() * kScreenHeight / 256;
        screen->DrawCircle(x, y, in.Next() % 128);
        break;
      }
      case 6:
        if (op & 8) {
          screen->Clear();
        } else {
          screen->NewLine();
        }
        break;
      case 7: {
        const std::uint8_t look = in.Next();
        CursorMark mark;
        mark.shown = (look & 1) != 0;
        mark.insert = (look & 2) != 0;
        mark.row = screen->row();
        mark.column = std::min(screen->column(), kColumns);
        const FrameView frame = screen->View(mark);
        CheckTranscript(frame, form);
        out.clear();
        if (look & 4) {
          renderer.RenderAgain(out);
        } else {
          renderer.Render(frame, out);
        }
        CheckTerminalBytes(out);
        frame.Unpack(1, kRows, *picture);
        Check(*picture == screen->visible(), "the picture is the visible page");
        break;
      }
    }
  }
  return 0;
}
