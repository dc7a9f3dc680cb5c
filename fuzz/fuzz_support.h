// SPDX-License-Identifier: MIT
// What the fuzz targets share: checks that trap, and keys made from fuzz bytes that watch the
// screen at every read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <source_location>

#include "console/key_source.h"
#include "console/presentation.h"
#include "console/screen.h"

namespace kryvon::fuzz {

// A failed check names itself and traps: libFuzzer keeps the input, the replay test fails.
inline void Check(bool ok, const char* what,
                  std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "%s:%u: check failed: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), what);
  __builtin_trap();
}

inline void CheckCursorOnGrid(const Screen& screen) {
  Check(screen.row() >= 1 && screen.row() <= kRows, "text cursor row on the grid");
  Check(screen.column() >= 1 && screen.column() <= kPendingColumn,
        "text cursor column on the grid");
}

// Keys played back in order. A key that is not `waiting` is typed after a pause: KeyWaiting() is
// false until it is read. After the last key comes EndOfInput, once: the program must end then.
class FuzzKeys final : public KeySource {
 public:
  void Add(Key key, bool waiting = true) { keys_.push_back({key, waiting}); }
  // Runs at every read: the checks of what the program must hold whenever it waits for a key.
  void CheckAtEveryRead(std::function<void()> check) { check_ = std::move(check); }

  Key ReadKey() override {
    if (check_) check_();
    if (keys_.empty()) {
      Check(!exhausted_, "no key is read after the end of the input");
      exhausted_ = true;
      return Key::Of(KeyKind::EndOfInput);
    }
    const Key key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys_.empty() && keys_.front().waiting; }
  void Pause(int) override {}

  bool empty() const { return keys_.empty(); }

 private:
  struct Entry {
    Key key;
    bool waiting;
  };
  std::deque<Entry> keys_;
  std::function<void()> check_;
  bool exhausted_ = false;
};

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
