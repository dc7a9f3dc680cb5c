// SPDX-License-Identifier: MIT
#include "tests/support/scripted_keys.h"

namespace kryvon::testing {

// Plays back a queue of keys from its front; a pause mark stays queued, holding KeyWaiting()
// false, until the next ReadKey() drops it.
ScriptedKeys ScriptedKeys::FromBytes(std::string_view bytes) {
  ScriptedKeys keys;
  keys.AddBytes(bytes);
  return keys;
}

void ScriptedKeys::AddBytes(std::string_view bytes) {
  for (unsigned char byte : bytes) keys_.push_back(KeyFromPipedByte(byte));
}

Key ScriptedKeys::ReadKey() {
  // The hook runs before the queue is examined, so a key it adds to an empty script is returned by
  // this same read.
  if (on_read_) on_read_();
  while (!keys_.empty() && keys_.front() == kMark) keys_.pop_front();
  if (keys_.empty()) {
    ++ends_read_;
    return Key::Of(KeyKind::EndOfInput);
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool ScriptedKeys::KeyWaiting() {
  return !keys_.empty() && !(keys_.front() == kMark);
}

}  // namespace kryvon::testing
