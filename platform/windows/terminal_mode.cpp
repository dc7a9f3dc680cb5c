// SPDX-License-Identifier: MIT
// The Windows console's modes: keys as virtual-terminal sequences (ENABLE_VIRTUAL_TERMINAL_INPUT,
// read by the same key parser as a POSIX terminal's bytes), Ctrl-C as byte 3, the screen taking
// the sequences (ENABLE_VIRTUAL_TERMINAL_PROCESSING). The console's own modes go back on every way
// out: the end, exit(), a console close or Ctrl-Break while ending, a fault.
#include "platform/posix/terminal_mode.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"
#include "platform/windows/console_events.h"

namespace kryvon::terminal_mode {
namespace {

struct ConsoleState {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE screen = INVALID_HANDLE_VALUE;
  int screen_fd = -1;
  DWORD saved_input_mode = 0;
  DWORD saved_screen_mode = 0;
  UINT saved_input_code_page = 0;
  std::atomic<bool> owned{false};
  std::atomic<bool> raw_on{false};
  char restore_text[64] = {};
};
ConsoleState state;

// Also called from the console's control handler and the fault filter, on their threads.
void GiveBackNow() {
  if (!state.raw_on.exchange(false)) return;
  if (state.screen_fd >= 0) WriteAll(state.screen_fd, state.restore_text);
  SetConsoleMode(state.input, state.saved_input_mode);
  if (state.screen != INVALID_HANDLE_VALUE) SetConsoleMode(state.screen, state.saved_screen_mode);
  SetConsoleCP(state.saved_input_code_page);
}

void GiveBackAtExit() {
  GiveBackNow();
}

// Appends `text` as UTF-8.
void AppendUtf8(std::string& bytes, const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t at = bytes.size();
  bytes.resize(at + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data() + at, size, nullptr, nullptr);
}

// A key without a character, as the console's virtual-terminal input sends it (xterm's sequences,
// the modifiers as CSI 1;m): for consoles (Wine's) that hand such keys over without a sequence.
// Empty for keys that send nothing.
std::string KeySequence(const KEY_EVENT_RECORD& key) {
  const DWORD held = key.dwControlKeyState;
  const int modifiers = 1 + ((held & SHIFT_PRESSED) ? 1 : 0) +
                        ((held & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) ? 2 : 0) +
                        ((held & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) ? 4 : 0);
  char sequence[16];
  auto final_letter = [&](char letter) {
    if (modifiers > 1) {
      std::snprintf(sequence, sizeof sequence, "\x1b[1;%d%c", modifiers, letter);
    } else {
      std::snprintf(sequence, sizeof sequence, "\x1b[%c", letter);
    }
    return std::string(sequence);
  };
  auto tilde = [&](int number) {
    if (modifiers > 1) {
      std::snprintf(sequence, sizeof sequence, "\x1b[%d;%d~", number, modifiers);
    } else {
      std::snprintf(sequence, sizeof sequence, "\x1b[%d~", number);
    }
    return std::string(sequence);
  };
  static constexpr int kFunctionNumbers[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
  const WORD code = key.wVirtualKeyCode;
  switch (code) {
    case VK_UP:
      return final_letter('A');
    case VK_DOWN:
      return final_letter('B');
    case VK_RIGHT:
      return final_letter('C');
    case VK_LEFT:
      return final_letter('D');
    case VK_HOME:
      return final_letter('H');
    case VK_END:
      return final_letter('F');
    case VK_INSERT:
      return tilde(2);
    case VK_DELETE:
      return tilde(3);
    case VK_PRIOR:
      return tilde(5);
    case VK_NEXT:
      return tilde(6);
    default:
      break;
  }
  if (code >= VK_F1 && code <= VK_F4) return final_letter(static_cast<char>('P' + code - VK_F1));
  if (code >= VK_F5 && code <= VK_F12) return tilde(kFunctionNumbers[code - VK_F1]);
  return "";
}

}  // namespace

bool TakeOver(int in_fd, int screen_fd, const char* enter_text, const char* restore_text) {
  const auto input = reinterpret_cast<HANDLE>(_get_osfhandle(in_fd));
  DWORD input_mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &input_mode)) return false;
  state.input = input;
  state.saved_input_mode = input_mode;
  state.saved_input_code_page = GetConsoleCP();
  state.screen_fd = screen_fd;
  std::strncpy(state.restore_text, restore_text, sizeof state.restore_text - 1);
  state.screen = INVALID_HANDLE_VALUE;
  if (screen_fd >= 0) {
    const auto screen = reinterpret_cast<HANDLE>(_get_osfhandle(screen_fd));
    DWORD screen_mode = 0;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &screen_mode)) {
      state.screen = screen;
      state.saved_screen_mode = screen_mode;
    }
  }
  static const bool at_exit_registered = std::atexit(GiveBackAtExit) == 0;
  (void)at_exit_registered;
  // No line editing, no echo, Ctrl-C as a key; resizes come as input records.
  SetConsoleMode(input,
                 ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleCP(CP_UTF8);
  if (state.screen != INVALID_HANDLE_VALUE) {
    SetConsoleMode(state.screen, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                     DISABLE_NEWLINE_AUTO_RETURN);
  }
  state.owned = true;
  state.raw_on = true;
  signals::SetTerminalHooks({GiveBackNow, nullptr});
  if (screen_fd >= 0) WriteAll(screen_fd, enter_text);
  return true;
}

void GiveBack() {
  if (!state.owned) return;
  GiveBackNow();
  signals::SetTerminalHooks({});
  state.owned = false;
}

bool Owned() {
  return state.owned;
}

// The console has no job control: Ctrl-Z is a key like any other.
void Suspend() {}

Read ReadKeys(int fd, std::string& bytes, int timeout_ms) {
  const auto input = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    // Not a console: its bytes as they come.
    if (signals::WaitToRead(fd, timeout_ms) != signals::Readiness::Readable) return Read::Nothing;
    char buffer[4096];
    const int count = _read(fd, buffer, sizeof buffer);
    if (count <= 0) return Read::Closed;
    bytes.append(buffer, static_cast<std::size_t>(count));
    return Read::Bytes;
  }
  if (signals::WaitToRead(fd, timeout_ms) != signals::Readiness::Readable) return Read::Nothing;
  INPUT_RECORD records[256];
  DWORD count = 0;
  if (!ReadConsoleInputW(input, records, 256, &count)) return Read::Closed;
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      signals::RequestRedraw();
      continue;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
      if (key.uChar.UnicodeChar != 0) {
        AppendUtf8(bytes, &key.uChar.UnicodeChar, 1);
      } else {
        bytes += KeySequence(key);
      }
    }
  }
  return Read::Bytes;
}

bool Size(int fd, int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info))
    return false;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return columns > 0 && rows > 0;
}

}  // namespace kryvon::terminal_mode
