// SPDX-License-Identifier: MIT
#include "platform/posix/signal_requests.h"

#include "platform/posix/signals.h"

namespace kryvon::signals {
namespace requests {

std::atomic<bool> break_requested{false};
std::atomic<bool> quit_requested{false};
std::atomic<bool> end_signalled{false};
std::atomic<bool> ending{false};
std::atomic<bool> redraw_requested{false};
std::atomic<Hook> give_back_hook{nullptr};

}  // namespace requests

using namespace requests;

void GiveBackTerminal() {
  Call(give_back_hook);
}

bool QuitRequested() {
  return quit_requested.load();
}
bool BreakRequested() {
  return break_requested.load();
}
bool EndSignalled() {
  return end_signalled.load();
}
void BeginEnding() {
  ending = true;
}
// Asked at every key: a plain load first, the locked exchange only when a break came.
bool TakeBreak() {
  return break_requested.load() && break_requested.exchange(false);
}
bool RequestPending() {
  return QuitRequested() || BreakRequested();
}
bool TakeRedraw() {
  return redraw_requested.load() && redraw_requested.exchange(false);
}

}  // namespace kryvon::signals
