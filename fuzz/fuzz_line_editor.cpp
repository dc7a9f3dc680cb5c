// SPDX-License-Identifier: MIT
// The line editor fed a key stream: entry after entry from wherever the last one left the text
// cursor, until an entry ends otherwise than with Enter (a break, the end of the keys, a quit).
//
// Input: a row byte and a column byte for the first entry field (column 81 is the pending column),
// then keys. Byte 0xE0 and the next byte choose a key that piped input cannot give (arrows, Delete,
// Insert, F-keys, Alt and Ctrl combinations...; see ExtendedKey); 0xE1 makes the next key arrive
// after a pause, so that it is not waiting; every other byte is the key that piped input makes of
// it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/line_editor.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"

namespace kryvon::fuzz {
namespace {

constexpr std::uint8_t kExtendedKey = 0xE0;
constexpr std::uint8_t kPause = 0xE1;

// The keys that deliver no character, in the order of key.h, then Quit.
constexpr auto kKinds = [] {
  constexpr int kFirst = static_cast<int>(KeyKind::Enter);
  constexpr int kLast = static_cast<int>(KeyKind::Other);
  std::array<KeyKind, kLast - kFirst + 2> kinds{};
  for (int kind = kFirst; kind <= kLast; ++kind) kinds[kind - kFirst] = static_cast<KeyKind>(kind);
  kinds.back() = KeyKind::Quit;
  return kinds;
}();

// The key after the escape byte: a choice from 0x80 up is the character key with that code (so
// 0xE0 and 0xE1 can be typed too); below, a key that delivers no character. F-keys and Alt
// combinations take their number or letter from `detail`, the byte after, which is still a key
// of its own.
Key ExtendedKey(std::uint8_t choice, std::uint8_t detail) {
  if (choice >= 0x80) return Key::Char(choice);
  const KeyKind kind = kKinds[choice % kKinds.size()];
  switch (kind) {
    case KeyKind::Function:
    case KeyKind::ModifiedFunction:
      return Key::Of(kind, static_cast<std::uint8_t>(1 + detail % 12));
    case KeyKind::Alt:
      return Key::Of(kind, static_cast<std::uint8_t>('A' + detail % 26));
    default:
      return Key::Of(kind);
  }
}

bool CanBeInLine(char c) {
  return c != '\t' && c != '\r' && c != '\n' && c != '\0';
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  if (size < 2) return -1;  // not worth keeping in the corpus
  const int row = 1 + data[0] % kRows;
  const int column = 1 + data[1] % kPendingColumn;

  testing::ScriptedKeys keys;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == kPause) {
      keys.AddPauseMark();
    } else if (data[i] == kExtendedKey && i + 1 < size) {
      const std::uint8_t choice = data[++i];
      keys.Add(ExtendedKey(choice, i + 1 < size ? data[i + 1] : 0));
    } else {
      keys.Add(KeyFromByte(data[i]));
    }
  }

  Screen screen;
  CursorMark mark;
  FuzzWatch watch;
  const LineEditor::Ports ports{screen, keys, mark, [] {},
                                [&](WaitPoint point) {
                                  watch.Show(screen.View(mark), point);
                                  screen.EndFrame();
                                }};
  keys.OnRead([&screen, &keys] {
    CheckNoReadAfterTheEnd(keys);
    CheckCursorOnGrid(screen);
  });
  screen.SelectGraphics(1, 1);
  screen.MoveCursor(row, column == kPendingColumn ? kColumns : column);
  if (column == kPendingColumn) screen.WriteChar('?');
  for (;;) {
    const LineEditor::Result entry = LineEditor(ports).Run();
    Check(entry.line.size() <= kMaxLineLength, "the line holds at most 255 characters");
    for (char c : entry.line)
      Check(CanBeInLine(c), "no tab, carriage return, line feed or zero byte in the line");
    CheckCursorOnGrid(screen);
    if (entry.end != LineEditor::End::Line) break;
  }
  return 0;
}
