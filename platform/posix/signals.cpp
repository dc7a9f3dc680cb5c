// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/posix/signal_requests.h"

namespace kryvon {
namespace signals {
namespace {

using namespace requests;

std::atomic<Hook> take_over_hook{nullptr};
int wake_pipe[2] = {-1, -1};

// Async-signal-safe, like everything the handlers call.
void Wake() {
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] auto written = write(wake_pipe[1], &byte, 1);
  }
}

// The terminal given back, then the process ended by `number` as if no handler had been set, so
// that its parent sees what ended it.
void DieBy(int number) {
  Call(give_back_hook);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  _exit(128 + number);  // the signal's default action does not end a process (SIGCONT-like)
}

// SIGINT, SIGWINCH and the signals to end the program: a request, and a wake. A request to end or
// break that comes while the program is already ending ends the process at once: whatever the
// ending waits on (a stalled reader, a display server that went away) must not keep it alive.
extern "C" void OnRequest(int number) {
  const int saved_errno = errno;
  if (number != SIGWINCH) {
    if (ending.load() || (number != SIGINT && quit_requested.load())) DieBy(number);
    end_signalled = true;
  }
  std::atomic<bool>& request = number == SIGINT     ? break_requested
                               : number == SIGWINCH ? redraw_requested
                                                    : quit_requested;
  request = true;
  Wake();
  errno = saved_errno;
}

// A fault (or a signal that stands for one): the terminal given back, then the previous action
// runs, as the signal had been delivered to it (the default: a core dump and the status that
// tells the signal; a sanitizer's handler: its report).
struct sigaction crash_fallbacks[NSIG];
// A stack that overflowed cannot run the handler: it runs on a stack of its own.
alignas(16) char crash_stack[64 * 1024];

extern "C" void OnCrash(int number) {
  Call(give_back_hook);
  sigaction(number, &crash_fallbacks[number], nullptr);
  // A fault comes again when the instruction runs again; a sent signal is sent again, and comes
  // once this handler returns.
  raise(number);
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
  // In an orphaned process group the stop is discarded and no SIGCONT follows: take the terminal
  // over again here (after a real stop OnContinue has done so already, which does no harm).
  Call(take_over_hook);
  redraw_requested = true;
  Wake();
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

// Without SA_RESTART for the requests to end or break: a write that blocks on a stalled reader
// returns, so that WriteAll can give up on a requested end.
enum class Restart { No, Yes };
// Ignored when the program started (nohup, a background job): kept so, as shells expect.
enum class Inherited { KeepIgnored, Replace };

// Sets the action and, unless `inherited` says to replace it, puts an inherited SIG_IGN back: one
// call for each signal, where a look first would be two. Install holds the signals meanwhile, and
// an instance that came in between is discarded with the SIG_IGN, as it would have been.
void Handle(int number, void (*handler)(int), Restart restart, Inherited inherited,
            struct sigaction* previous = nullptr, int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags | (restart == Restart::Yes ? SA_RESTART : 0);
  struct sigaction before {};
  if (previous == nullptr) previous = &before;
  if (sigaction(number, &action, previous) == 0 && inherited == Inherited::KeepIgnored &&
      previous->sa_handler == SIG_IGN)
    sigaction(number, previous, nullptr);
}

// Each ends the program the way SIGTERM does: through its key reads, the display given back. The
// signals whose default ends the process without a core and that the program has no other use for
// are among them, so that none of them leaves the terminal in the program's mode.
constexpr int kQuitSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGALRM, SIGXCPU, SIGVTALRM,
                                SIGUSR2, SIGPROF, SIGPWR,  SIGSTKFLT, SIGSYS,  SIGTRAP, SIGPOLL};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Without a wake descriptor (no descriptors left) a wait sees a signal only when it ends.
constexpr int kWaitWithoutWake_ms = 100;

}  // namespace

void Install() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  sigset_t held, before;
  sigfillset(&held);
  sigprocmask(SIG_BLOCK, &held, &before);
  Handle(SIGINT, OnRequest, Restart::No, Inherited::KeepIgnored);
  for (int number : kQuitSignals) Handle(number, OnRequest, Restart::No, Inherited::KeepIgnored);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
    Handle(number, OnRequest, Restart::No, Inherited::KeepIgnored);
  stack_t alternate{};
  alternate.ss_sp = crash_stack;
  alternate.ss_size = sizeof crash_stack;
  sigaltstack(&alternate, nullptr);
  for (int number : kCrashSignals) {
    Handle(number, OnCrash, Restart::Yes, Inherited::KeepIgnored, &crash_fallbacks[number],
           SA_ONSTACK);
  }
  Handle(SIGWINCH, OnRequest, Restart::Yes, Inherited::Replace);
  Handle(SIGTSTP, OnSuspend, Restart::Yes, Inherited::KeepIgnored);
  Handle(SIGCONT, OnContinue, Restart::Yes, Inherited::Replace);
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file size limit a write fails (and that picture or transcript is reported as failed)
  // instead of killing the program with the terminal still in its mode.
  std::signal(SIGXFSZ, SIG_IGN);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SetTerminalHooks(TerminalHooks hooks) {
  give_back_hook = hooks.give_back;
  take_over_hook = hooks.take_over;
}

int WakeFd() {
  return wake_pipe[0];
}

int WaitLimit(int timeout_ms) {
  if (wake_pipe[0] >= 0) return timeout_ms;
  return timeout_ms < 0 ? kWaitWithoutWake_ms : std::min(timeout_ms, kWaitWithoutWake_ms);
}

Readiness WaitToRead(int fd, int timeout_ms, int also_fd) {
  pollfd fds[3] = {{fd, POLLIN, 0}, {WakeFd(), POLLIN, 0}, {also_fd, POLLIN, 0}};
  if (poll(fds, 3, WaitLimit(timeout_ms)) < 0 && errno != EINTR) return Readiness::Failed;
  if (fds[1].revents & POLLIN) DrainWake();
  return fds[0].revents & (POLLIN | POLLHUP | POLLERR) ? Readiness::Readable : Readiness::NotYet;
}

namespace {
thread_local sigset_t mask_before_held;
}  // namespace

HeldTerminalSignals::HeldTerminalSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int number : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&held, number);
  sigprocmask(SIG_BLOCK, &held, &mask_before_held);
}

HeldTerminalSignals::~HeldTerminalSignals() {
  sigprocmask(SIG_SETMASK, &mask_before_held, nullptr);
}

void DrainWake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace signals
}  // namespace kryvon
