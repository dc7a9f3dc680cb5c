// SPDX-License-Identifier: MIT
// What the fuzz targets share: checks that trap, and the checks of every picture and key read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <source_location>

#include "console/presentation.h"
#include "console/screen.h"
#include "tests/support/scripted_keys.h"

namespace kryvon::fuzz {

// A failed check names itself and traps: libFuzzer keeps the input, the replay test fails.
inline void Check(bool ok, const char* what,
                  std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "%s:%u: check failed: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), what);
  __builtin_trap();
}

// A control code enters the line only from its Ctrl letter (1, 4, 15, 16, 17, 19, 22..26): never
// a tab, a carriage return, a line feed or a zero byte.
inline void CheckKeepsTheLineSafe(const Key& key) {
  if (key.kind != KeyKind::Character || key.code >= 32) return;
  const std::uint8_t code = key.code;
  Check(code == 1 || code == 4 || (code >= 15 && code <= 17) || code == 19 ||
            (code >= 22 && code <= 26),
        "a control code enters the line only from its Ctrl letter");
}

inline void CheckCursorOnGrid(const Screen& screen) {
  Check(screen.row() >= 1 && screen.row() <= kRows, "text cursor row on the grid");
  Check(screen.column() >= 1 && screen.column() <= kPendingColumn,
        "text cursor column on the grid");
}

// The keys are played back in order; after the last comes EndOfInput, once: the program must end
// then.
inline void CheckNoReadAfterTheEnd(const testing::ScriptedKeys& keys) {
  Check(keys.ends_read() == 0, "no key is read after the end of the input");
}

// Checks every picture the console shows: the cursor mark only while line input waits, always on
// the grid.
class FuzzWatch final : public Presentation {
 public:
  void Show(const FrameView& frame, WaitPoint point) override {
    const CursorMark& mark = frame.mark();
    const bool waits_for_line = point == WaitPoint::EntryStart || point == WaitPoint::Key;
    Check(mark.shown == waits_for_line, "the cursor mark shows exactly while line input waits");
    if (!mark.shown) return;
    Check(mark.row >= 1 && mark.row <= kRows, "cursor mark row on the grid");
    Check(mark.column >= 1 && mark.column <= kColumns, "cursor mark column on the grid");
  }
};

}  // namespace kryvon::fuzz
