// SPDX-License-Identifier: MIT
// The requests that signals (on Windows, the console's control events) leave for the program, and
// the hook that gives the terminal back: the state both platforms' signal modules set from their
// handlers and the program reads through platform/posix/signals.h.
#pragma once

#include <atomic>

namespace kryvon::signals::requests {

using Hook = void (*)();
static_assert(std::atomic<Hook>::is_always_lock_free, "the handlers read the hooks");

extern std::atomic<bool> break_requested;
extern std::atomic<bool> quit_requested;
// Latched at the first quit or break: from then on no write waits for a stalled reader.
extern std::atomic<bool> end_signalled;
// The program has finished and is taking its presentations down.
extern std::atomic<bool> ending;
extern std::atomic<bool> redraw_requested;
extern std::atomic<Hook> give_back_hook;

// Async-signal-safe.
inline void Call(const std::atomic<Hook>& hook) {
  if (const Hook function = hook.load()) function();
}

}  // namespace kryvon::signals::requests
