// SPDX-License-Identifier: MIT
#include "platform/terminal/raw_keys.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/posix/signals.h"
#include "platform/posix/terminal_mode.h"
#include "platform/terminal/capabilities.h"

namespace kryvon {
namespace {

constexpr int kEscapeWait_ms = 50;         // a lone Esc: no sequence followed within this time
constexpr int kPasteWait_ms = 100;         // the rest of a paste that a read cut in two
constexpr int kPasteQuiet_ms = 1000;       // a paste without its end mark ends after this quiet
constexpr std::uint8_t kSuspendByte = 26;  // Ctrl-Z

}  // namespace

TerminalKeys::TerminalKeys(int fd, int screen_fd) : fd_(fd) {
  const TerminalCapabilities& terminal = ThisTerminal();
  const char* paste = terminal.bracketed_paste ? "\x1b[?2004h" : "";
  const char* unpaste = terminal.bracketed_paste ? "\x1b[?2004l" : "";
  const char* cursor = !terminal.cursor_shape   ? ""
                       : terminal.linux_console ? "\x1b[?0c"
                                                : "\x1b[0 q";
  // Taking over: the cursor hidden, no automatic wrap (so the last cell never scrolls), pastes
  // bracketed where the terminal can. Giving back: everything as the shell expects it, blank,
  // cursor top-left. Not a terminal: bytes are read as they come.
  char enter_text[32];
  char restore_text[64];
  std::snprintf(enter_text, sizeof enter_text, "\x1b[?25l\x1b[?7l%s", paste);
  std::snprintf(restore_text, sizeof restore_text, "%s\x1b[0m%s\x1b[?7h\x1b[?25h\x1b[2J\x1b[H",
                unpaste, cursor);
  terminal_mode::TakeOver(fd, screen_fd, enter_text, restore_text);
}

TerminalKeys::~TerminalKeys() {
  terminal_mode::GiveBack();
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
  std::string bytes;
  const terminal_mode::Read read = terminal_mode::ReadKeys(fd_, bytes, timeout_ms);
  if (read == terminal_mode::Read::Nothing) return false;
  if (read == terminal_mode::Read::Closed) closed_ = true;
  parser_.Feed(bytes);
  return true;
}

void TerminalKeys::TakeSuspends() {
  while (terminal_mode::Owned() && parser_.HasKey() &&
         parser_.NextKey() == Key::Char(kSuspendByte)) {
    parser_.TakeKey();
    terminal_mode::Suspend();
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
