// SPDX-License-Identifier: MIT
// Keys from the web page: its script hands over each key press and character as it comes, and the
// program's waits give the browser back its thread until one arrives.
#pragma once

#include <deque>

#include "console/key_source.h"

namespace kryvon {

class WebKeys final : public KeySource {
 public:
  Key ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  void Pause(int duration_ms) override;

  void Push(Key key) { keys_.push_back(key); }
  void Clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace kryvon
