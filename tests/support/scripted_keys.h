// SPDX-License-Identifier: MIT
// A key source that plays back a script, for driving the console in tests, fuzzing and benchmarks.
#pragma once

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "console/key_source.h"

namespace kryvon::testing {

class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::vector<Key> keys) : keys_(keys.begin(), keys.end()) {}
  // Bytes as piped input gives them (13 is Enter, and so on).
  static ScriptedKeys FromBytes(std::string_view bytes);

  void Add(Key key) { keys_.push_back(key); }
  void AddBytes(std::string_view bytes);
  // Keys after this mark are not "waiting": KeyWaiting() is false until the next one is read.
  void AddPauseMark() { keys_.push_back(kMark); }
  // Runs at the start of every read: checks of what must hold whenever the program waits for a
  // key.
  void OnRead(std::function<void()> hook) { on_read_ = std::move(hook); }

  // After the script: EndOfInput, every time.
  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override { paused_ms_ += duration_ms; }

  int paused_ms() const { return paused_ms_; }
  bool empty() const { return keys_.empty(); }
  int ends_read() const { return ends_read_; }  // how often EndOfInput was read

 private:
  static constexpr Key kMark{KeyKind::Other, 0xFF};
  std::deque<Key> keys_;
  std::function<void()> on_read_;
  int paused_ms_ = 0;
  int ends_read_ = 0;
};

}  // namespace kryvon::testing
