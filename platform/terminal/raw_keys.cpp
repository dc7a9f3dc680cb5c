// SPDX-License-Identifier: MIT
#include "platform/terminal/raw_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/capabilities.h"

namespace kryvon {
namespace {

constexpr int kEscapeWait_ms = 50;         // a lone Esc: no sequence followed within this time
constexpr int kPasteWait_ms = 100;         // the rest of a paste that a read cut in two
constexpr int kPasteQuiet_ms = 1000;       // a paste without its end mark ends after this quiet
constexpr std::uint8_t kSuspendByte = 26;  // Ctrl-Z

// Everything the signal handlers touch (through the hooks): plain data and async-signal-safe calls
// only.
struct TerminalState {
  int in_fd = -1;
  int screen_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t owned = 0;   // a TerminalKeys exists
  volatile sig_atomic_t raw_on = 0;  // the terminal is in our mode now
  char enter_text[32] = {};
  char restore_text[64] = {};
};
TerminalState state;

// Async-signal-safe.
// Async-signal-safe. A signal that interrupts it and gives the terminal back itself finds it still
// taken over, and gives it back whole before it ends the process.
void GiveBack() {
  if (!state.raw_on) return;
  if (state.screen_fd >= 0) WriteAll(state.screen_fd, state.restore_text);
  // Once the program was asked to end, the modes go back without waiting for the output to drain:
  // a terminal that nobody reads would never drain.
  while (tcsetattr(state.in_fd, signals::EndSignalled() ? TCSANOW : TCSADRAIN, &state.saved) != 0 &&
         errno == EINTR) {
  }
  state.raw_on = 0;
}

// Async-signal-safe. Sets raw mode and, on the screen, the program's modes, whatever the terminal
// holds now (after a resume the shell may have changed it).
void TakeOver() {
  if (!state.owned) return;
  tcsetattr(state.in_fd, TCSADRAIN, &state.raw);
  if (state.screen_fd >= 0) WriteAll(state.screen_fd, state.enter_text);
  state.raw_on = 1;
}

void GiveBackAtExit() {
  GiveBack();
}

// `output_processing`: what others write to the terminal keeps its line feeds turned into new
// lines.
void MakeRaw(termios& mode, bool output_processing) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  if (!output_processing) mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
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

}  // namespace

TerminalKeys::TerminalKeys(int fd, int screen_fd) : fd_(fd) {
  state.in_fd = fd;
  state.screen_fd = screen_fd;
  const TerminalCapabilities& terminal = ThisTerminal();
  const char* paste = terminal.bracketed_paste ? "\x1b[?2004h" : "";
  const char* unpaste = terminal.bracketed_paste ? "\x1b[?2004l" : "";
  const char* cursor = !terminal.cursor_shape   ? ""
                       : terminal.linux_console ? "\x1b[?0c"
                                                : "\x1b[0 q";
  // Taking over: the cursor hidden, no automatic wrap (so the last cell never scrolls), pastes
  // bracketed where the terminal can. Giving back: everything as the shell expects it, blank,
  // cursor top-left.
  std::snprintf(state.enter_text, sizeof state.enter_text, "\x1b[?25l\x1b[?7l%s", paste);
  std::snprintf(state.restore_text, sizeof state.restore_text,
                "%s\x1b[0m%s\x1b[?7h\x1b[?25h\x1b[2J\x1b[H", unpaste, cursor);
  if (tcgetattr(fd, &state.saved) != 0) return;  // not a terminal: bytes are read as they come
  state.raw = state.saved;
  MakeRaw(state.raw, screen_fd < 0);
  static const bool at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  (void)at_exit_registered;
  state.owned = 1;
  signals::SetTerminalHooks({GiveBack, TakeOver});
  TakeOver();
}

TerminalKeys::~TerminalKeys() {
  if (!state.owned) return;
  // A signal that ends the process meanwhile still gives the terminal back; none takes it over.
  signals::SetTerminalHooks({GiveBack, nullptr});
  GiveBack();
  signals::SetTerminalHooks({});
  state.owned = 0;
}

Key TerminalKeys::ReadKey() {
  for (;;) {
    HandleEvents();
    TakeSuspends();
    if (parser_.HasKey() && !Held()) return parser_.TakeKey();
    if (closed_) return Key::Of(KeyKind::Quit);  // the terminal hung up
    if (signals::RequestPending()) {
      parser_.EndPaste();  // a break or a quit ends a paste
      return Key::Of(KeyKind::Interrupted);
    }
    const int wait_ms = parser_.Pending()   ? kEscapeWait_ms
                        : parser_.InPaste() ? kPasteQuiet_ms
                                            : -1;
    if (!Fill(wait_ms)) {
      if (parser_.Pending()) {
        parser_.Flush();
      } else {
        parser_.EndPaste();
      }
    }
  }
}

bool TerminalKeys::KeyWaiting() {
  if (closed_) return true;
  HandleEvents();
  if (Held()) return false;
  TakeSuspends();
  if (!parser_.HasKey()) Fill(0);
  TakeSuspends();
  // A paste that one read cut in two is still one group of waiting keys.
  while (!parser_.HasKey() && parser_.InPaste() && !closed_) {
    if (!Fill(kPasteWait_ms)) break;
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
    if (left <= 0 || signals::RequestPending()) return;
    signals::WaitToRead(-1, static_cast<int>(left));
  }
}

bool TerminalKeys::Fill(int timeout_ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, signals::WaitLimit(timeout_ms));
  if (ready <= 0) return false;  // nothing in time, or a signal: the caller looks again
  if (Readable(fds[1])) signals::DrainWake();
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

bool TerminalKeys::Held() {
  if (hold_broken_ || !held_ || !held_()) return false;
  hold_broken_ = parser_.Holds(KeyKind::Break);
  return !hold_broken_;
}

void TerminalKeys::HandleEvents() {
  if (signals::TakeRedraw() && redraw_) redraw_();
}

}  // namespace kryvon
