// SPDX-License-Identifier: MIT
// Every signal the program answers, in one module. The handlers only record a request and wake one
// descriptor; the key sources look at the requests when they wake, and SignalKeys turns them into
// keys in one order: a pending quit, then a pending break, before any key.
//   SIGINT             a break
//   SIGTERM, SIGHUP,   a request to end the program (a quit): it ends as by its own way out,
//   SIGQUIT, SIGUSR1,  with the display given back
//   SIGUSR2, SIGALRM,
//   SIGXCPU, SIGVTALRM,
//   SIGPROF, SIGPWR,
//   SIGPOLL, SIGSYS,
//   SIGTRAP, SIGSTKFLT,
//   SIGRTMIN..SIGRTMAX
//   a second quit, or  the terminal is given back and the process ends by that signal at once
//   a quit or break
//   while ending
//   SIGSEGV, SIGBUS,   the terminal is given back, then the signal takes its course (a core dump,
//   SIGFPE, SIGILL,    or a sanitizer's report)
//   SIGABRT
//   SIGTSTP            the terminal is given back and the process stops
//   SIGCONT            the terminal is taken over again and drawn anew
//   SIGWINCH           the terminal is drawn anew
//   SIGPIPE            ignored: a closed output must not end the program before it gives back
//                      the display
//   SIGXFSZ            ignored: a write past the file size limit fails instead
// A signal that was ignored when the program started (nohup, a background job) stays ignored.
#pragma once

#include <signal.h>

#include "console/key_source.h"

namespace kryvon {
namespace signals {

void Install();

// What a terminal in raw mode does around a suspension: both async-signal-safe, called from the
// handlers. Set while a terminal is taken over; cleared (both null) when it is given back for good.
struct TerminalHooks {
  void (*give_back)() = nullptr;
  void (*take_over)() = nullptr;
};
void SetTerminalHooks(TerminalHooks hooks);
// Gives a taken-over terminal back at once, for a way out that skips the unwinding
// (std::terminate).
void GiveBackTerminal();

bool QuitRequested();
bool BreakRequested();
// A quit or a break came by a signal: the program is on its way out, and no write waits for a
// reader that does not read.
bool EndSignalled();
// The program has finished and takes its presentations down: a quit or a break that comes now
// ends the process at once.
void BeginEnding();
// True once for each break requested since the last call.
bool TakeBreak();
// A quit or a break waits to be read: a key source that is waiting stops waiting.
bool RequestPending();
// True once after a resize or a resume: the terminal must be drawn again.
bool TakeRedraw();

// Readable after any of these signals arrived: poll it beside the input to wake a blocked wait,
// then drain it.
int WakeFd();
void DrainWake();
// The longest a wait of `timeout_ms` (-1: no limit) may last and still see a signal in time:
// itself, or without a wake descriptor (none could be had) a tenth of a second.
int WaitLimit(int timeout_ms);

// A wait for input beside the wake descriptor: up to `timeout_ms` (-1: no limit, within
// WaitLimit) for `fd` to be readable or hung up (-1: a pause, for nothing but the time), ended
// early by a signal (the wake descriptor is drained) or by `also_fd` (-1: none) becoming readable.
enum class Readiness { Readable, NotYet, Failed };
Readiness WaitToRead(int fd, int timeout_ms, int also_fd = -1);

// Held around each write to a taken-over terminal: the handlers of a suspension, a resume and a
// resize wait until the write is whole, so that their give-back and take-over sequences never
// land inside a frame. Never nested: the signal mask before it is kept for its thread.
class HeldTerminalSignals {
 public:
  HeldTerminalSignals();
  ~HeldTerminalSignals();
  HeldTerminalSignals(const HeldTerminalSignals&) = delete;
  HeldTerminalSignals& operator=(const HeldTerminalSignals&) = delete;
};

}  // namespace signals

// A key source in front of another, applying the requests: a pending quit, then a pending break,
// come before any of its keys, and count as waiting keys.
class SignalKeys final : public KeySource {
 public:
  explicit SignalKeys(KeySource& keys) : keys_(keys) {}

  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;

 private:
  KeySource& keys_;
};

}  // namespace kryvon
