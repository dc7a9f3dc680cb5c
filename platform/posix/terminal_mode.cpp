// SPDX-License-Identifier: MIT
#include "platform/posix/terminal_mode.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"

namespace kryvon::terminal_mode {
namespace {

// Everything the signal handlers touch (through the hooks): plain data and async-signal-safe calls
// only.
struct TerminalState {
  int in_fd = -1;
  int screen_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t owned = 0;   // a terminal is taken over
  volatile sig_atomic_t raw_on = 0;  // the terminal is in our mode now
  char enter_text[32] = {};
  char restore_text[64] = {};
};
TerminalState state;

// Async-signal-safe. A signal that interrupts it and gives the terminal back itself finds it still
// taken over, and gives it back whole before it ends the process.
void GiveBackNow() {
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
void TakeOverNow() {
  if (!state.owned) return;
  tcsetattr(state.in_fd, TCSADRAIN, &state.raw);
  if (state.screen_fd >= 0) WriteAll(state.screen_fd, state.enter_text);
  state.raw_on = 1;
}

void GiveBackAtExit() {
  GiveBackNow();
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

bool TakeOver(int in_fd, int screen_fd, const char* enter_text, const char* restore_text) {
  state.in_fd = in_fd;
  state.screen_fd = screen_fd;
  std::snprintf(state.enter_text, sizeof state.enter_text, "%s", enter_text);
  std::snprintf(state.restore_text, sizeof state.restore_text, "%s", restore_text);
  if (tcgetattr(in_fd, &state.saved) != 0) return false;
  state.raw = state.saved;
  MakeRaw(state.raw, screen_fd < 0);
  static const bool at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  (void)at_exit_registered;
  state.owned = 1;
  signals::SetTerminalHooks({GiveBackNow, TakeOverNow});
  TakeOverNow();
  return true;
}

void GiveBack() {
  if (!state.owned) return;
  // A signal that ends the process meanwhile still gives the terminal back; none takes it over.
  signals::SetTerminalHooks({GiveBackNow, nullptr});
  GiveBackNow();
  signals::SetTerminalHooks({});
  state.owned = 0;
}

bool Owned() {
  return state.owned != 0;
}

void Suspend() {
  raise(SIGTSTP);
}

Read ReadKeys(int fd, std::string& bytes, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, signals::WaitLimit(timeout_ms));
  if (ready <= 0) return Read::Nothing;  // nothing in time, or a signal: the caller looks again
  if (Readable(fds[1])) signals::DrainWake();
  if (!Readable(fds[0])) return Read::Bytes;
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    return Read::Closed;
  }
  return Read::Bytes;
}

bool Size(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

}  // namespace kryvon::terminal_mode
