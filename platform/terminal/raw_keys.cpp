#include "platform/terminal/raw_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"

namespace kryvon {
namespace {

constexpr int kEscapeWaitMs = 50;          // a lone Esc: no sequence followed within this time
constexpr int kPasteWaitMs = 100;          // the rest of a paste that a read cut in two
constexpr std::uint8_t kSuspendByte = 26;  // Ctrl-Z

// Everything the signal handlers touch: plain data and async-signal-safe calls only.
struct TerminalState {
  int in_fd = -1;
  int screen_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t owned = 0;   // a TerminalKeys exists
  volatile sig_atomic_t raw_on = 0;  // the terminal is in our mode now
  int event_pipe[2] = {-1, -1};
  std::atomic<bool> redraw{false};
  char enter_text[32] = {};
  char restore_text[64] = {};
  struct sigaction old_tstp {
  }, old_cont{}, old_winch{}, old_term{}, old_hup{};
};
TerminalState state;

void Wake() {
  if (state.event_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] auto written = write(state.event_pipe[1], &byte, 1);
  }
}

// Async-signal-safe.
void GiveBack() {
  if (!state.raw_on) return;
  state.raw_on = 0;
  if (state.screen_fd >= 0) WriteAll(state.screen_fd, state.restore_text);
  tcsetattr(state.in_fd, TCSADRAIN, &state.saved);
}

// Async-signal-safe.
void TakeOver() {
  if (!state.owned) return;
  tcsetattr(state.in_fd, TCSADRAIN, &state.raw);
  if (!state.raw_on && state.screen_fd >= 0) WriteAll(state.screen_fd, state.enter_text);
  state.raw_on = 1;
}

extern "C" void OnSuspend(int) {
  const int saved_errno = errno;
  GiveBack();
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
  TakeOver();
  state.redraw = true;
  Wake();
  errno = saved_errno;
}

extern "C" void OnContinue(int) {
  const int saved_errno = errno;
  // Whoever stopped us, the shell may have changed the terminal meanwhile.
  if (state.owned) {
    state.raw_on = 0;
    TakeOver();
    state.redraw = true;
    Wake();
  }
  errno = saved_errno;
}

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  state.redraw = true;
  Wake();
  errno = saved_errno;
}

// Ahead of whatever handled SIGTERM and SIGHUP before: that handler's request ends the program
// through its key reads; without one the signal would kill the process with the terminal raw.
extern "C" void OnTerminate(int number) {
  const struct sigaction& old = number == SIGTERM ? state.old_term : state.old_hup;
  if (old.sa_handler == SIG_IGN) return;
  if (old.sa_handler != SIG_DFL) {
    if (old.sa_flags & SA_SIGINFO) return;  // not a handler this program installs
    old.sa_handler(number);
    return;
  }
  GiveBack();
  signal(number, SIG_DFL);
  raise(number);
}

void GiveBackAtExit() {
  GiveBack();
}

void Handle(int number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, old);
}

void MakeRaw(termios& mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG off: Ctrl-C arrives as byte 3 (a break) and Ctrl-Z as byte 26, suspended by hand.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

bool Readable(const pollfd& entry) {
  return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void Drain(int fd) {
  char buffer[64];
  while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

bool IsLinuxConsole() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

TerminalKeys::TerminalKeys(int fd, int screen_fd) : fd_(fd) {
  state.in_fd = fd;
  state.screen_fd = screen_fd;
  const bool linux_console = IsLinuxConsole();
  // Taking over: the cursor hidden, no automatic wrap (so the last cell never scrolls), pastes
  // bracketed. Giving back: everything as the shell expects it, blank, cursor top-left.
  std::snprintf(state.enter_text, sizeof state.enter_text, "\x1b[?25l\x1b[?7l\x1b[?2004h");
  std::snprintf(state.restore_text, sizeof state.restore_text,
                "\x1b[?2004l\x1b[0m%s\x1b[?7h\x1b[?25h\x1b[2J\x1b[H",
                linux_console ? "\x1b[?0c" : "\x1b[0 q");
  if (state.event_pipe[0] < 0 && pipe(state.event_pipe) == 0) {
    for (int end : state.event_pipe) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  }
  if (tcgetattr(fd, &state.saved) != 0) return;  // not a terminal: bytes are read as they come
  state.raw = state.saved;
  MakeRaw(state.raw);
  static const bool at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  (void)at_exit_registered;
  Handle(SIGTSTP, OnSuspend, &state.old_tstp);
  Handle(SIGCONT, OnContinue, &state.old_cont);
  Handle(SIGWINCH, OnResize, &state.old_winch);
  Handle(SIGTERM, OnTerminate, &state.old_term);
  Handle(SIGHUP, OnTerminate, &state.old_hup);
  state.owned = 1;
  TakeOver();
}

TerminalKeys::~TerminalKeys() {
  if (!state.owned) return;
  GiveBack();
  state.owned = 0;
  sigaction(SIGTSTP, &state.old_tstp, nullptr);
  sigaction(SIGCONT, &state.old_cont, nullptr);
  sigaction(SIGWINCH, &state.old_winch, nullptr);
  sigaction(SIGTERM, &state.old_term, nullptr);
  sigaction(SIGHUP, &state.old_hup, nullptr);
}

Key TerminalKeys::ReadKey() {
  for (;;) {
    if (signals::TerminationRequested()) return Key::Of(KeyKind::Quit);
    if (signals::TakeBreak()) return Key::Of(KeyKind::Break);
    HandleEvents();
    TakeSuspends();
    if (parser_.HasKey()) return parser_.TakeKey();
    if (closed_) return Key::Of(KeyKind::Quit);  // the terminal hung up
    if (!Fill(parser_.Pending() ? kEscapeWaitMs : -1) && parser_.Pending()) parser_.Flush();
  }
}

bool TerminalKeys::KeyWaiting() {
  if (signals::TerminationRequested() || closed_) return true;
  TakeSuspends();
  if (!parser_.HasKey()) Fill(0);
  TakeSuspends();
  // A paste that one read cut in two is still one group of waiting keys.
  while (!parser_.HasKey() && parser_.InPaste() && !closed_) {
    if (!Fill(kPasteWaitMs)) break;
  }
  return parser_.HasKey();
}

void TerminalKeys::Pause(int duration_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(duration_ms);
  for (;;) {
    HandleEvents();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || signals::TerminationRequested()) return;
    pollfd wakes[2] = {{state.event_pipe[0], POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    if (poll(wakes, 2, static_cast<int>(left)) > 0) {
      if (Readable(wakes[0])) Drain(state.event_pipe[0]);
      if (Readable(wakes[1])) signals::DrainWake();
    }
  }
}

bool TerminalKeys::Fill(int timeout_ms) {
  pollfd fds[3] = {
      {fd_, POLLIN, 0}, {state.event_pipe[0], POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 3, timeout_ms);
  if (ready <= 0) return false;  // nothing in time, or a signal: the caller looks again
  if (Readable(fds[1])) Drain(state.event_pipe[0]);
  if (Readable(fds[2])) signals::DrainWake();
  if (!Readable(fds[0])) return true;
  char buffer[4096];
  const ssize_t count = read(fd_, buffer, sizeof buffer);
  if (count > 0) {
    parser_.Feed(std::string_view(buffer, static_cast<std::size_t>(count)));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    closed_ = true;
  }
  return true;
}

void TerminalKeys::TakeSuspends() {
  while (state.owned && parser_.HasKey() && parser_.NextKey() == Key::Char(kSuspendByte)) {
    parser_.TakeKey();
    raise(SIGTSTP);
  }
}

void TerminalKeys::HandleEvents() {
  if (state.redraw.exchange(false) && redraw_) redraw_();
}

}  // namespace kryvon
