// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kryvon {
namespace signals {
namespace {

using Hook = void (*)();
static_assert(std::atomic<Hook>::is_always_lock_free, "the handlers read the hooks");

std::atomic<bool> break_requested{false};
std::atomic<bool> quit_requested{false};
std::atomic<bool> redraw_requested{false};
std::atomic<Hook> give_back_hook{nullptr};
std::atomic<Hook> take_over_hook{nullptr};
int wake_pipe[2] = {-1, -1};

// Async-signal-safe, like everything the handlers call.
void Wake() {
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] auto written = write(wake_pipe[1], &byte, 1);
  }
}

void Call(const std::atomic<Hook>& hook) {
  if (const Hook function = hook.load()) function();
}

// SIGINT, SIGTERM, SIGHUP and SIGWINCH: a request, and a wake.
extern "C" void OnRequest(int number) {
  const int saved_errno = errno;
  std::atomic<bool>& request = number == SIGINT     ? break_requested
                               : number == SIGWINCH ? redraw_requested
                                                    : quit_requested;
  request = true;
  Wake();
  errno = saved_errno;
}

// Stops the process the way SIGTSTP does by default, with the terminal given back first. The
// resume runs OnContinue, which takes it over again.
extern "C" void OnSuspend(int) {
  const int saved_errno = errno;
  Call(give_back_hook);
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

// Whoever stopped the process, the shell may have changed the terminal meanwhile.
extern "C" void OnContinue(int) {
  const int saved_errno = errno;
  Call(take_over_hook);
  redraw_requested = true;
  Wake();
  errno = saved_errno;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

void Install() {
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) Handle(number, OnRequest);
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  std::signal(SIGPIPE, SIG_IGN);
}

void SetTerminalHooks(TerminalHooks hooks) {
  give_back_hook = hooks.give_back;
  take_over_hook = hooks.take_over;
}

bool QuitRequested() {
  return quit_requested.load();
}
bool BreakRequested() {
  return break_requested.load();
}
bool TakeBreak() {
  return break_requested.exchange(false);
}
bool RequestPending() {
  return QuitRequested() || BreakRequested();
}
bool TakeRedraw() {
  return redraw_requested.exchange(false);
}

int WakeFd() {
  return wake_pipe[0];
}

void DrainWake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace signals

Key SignalKeys::ReadKey() {
  for (;;) {
    if (signals::QuitRequested()) return Key::Of(KeyKind::Quit);
    if (signals::TakeBreak()) return Key::Of(KeyKind::Break);
    const Key key = keys_.ReadKey();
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
