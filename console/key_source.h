// SPDX-License-Identifier: MIT
// Where line input takes its keys from.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace kryvon {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key. Returns EndOfInput when piped input is exhausted, Quit when the user
  // closed the window or the process was told to end, and Interrupted when a signal's request
  // ended the wait.
  virtual Key ReadKey() = 0;
  // True when a key can be read without waiting.
  virtual bool KeyWaiting() = 0;
  // Waits about `duration_ms` while staying responsive (window events keep being handled); a
  // signal's request ends the wait early.
  virtual void Pause(int duration_ms) = 0;
};

}  // namespace kryvon
