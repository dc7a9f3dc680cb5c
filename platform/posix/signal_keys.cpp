// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

namespace kryvon {

Key SignalKeys::ReadKey() {
  for (;;) {
    // Quit goes before a break when both are pending.
    if (signals::QuitRequested()) return Key::Of(KeyKind::Quit);
    if (signals::TakeBreak()) return Key::Of(KeyKind::Break);
    const Key key = keys_.ReadKey();
    // An interrupted wait goes round again, so the request that ended it becomes its key above.
    if (key.kind != KeyKind::Interrupted) return key;
  }
}

bool SignalKeys::KeyWaiting() {
  return signals::RequestPending() || keys_.KeyWaiting();
}

void SignalKeys::Pause(int duration_ms) {
  if (!signals::RequestPending()) keys_.Pause(duration_ms);
}

}  // namespace kryvon
