// SPDX-License-Identifier: MIT
// The signal module on Windows: the console's control events take the signals' places.
//   Ctrl-C, Ctrl-Break                  a break
//   the console closed, a logoff,       a request to end the program (a quit): it ends as by its
//   a shutdown                          own way out, with the display given back
//   a second quit, or a quit or break   the console is given back and the process ends at once
//   while ending
//   a fault                             the console is given back, then the fault takes its course
// The handler runs on a thread of its own that Windows starts for each event; for a close, a
// logoff and a shutdown the process is ended as soon as the handler returns, so it waits there
// for the program's own end.
#include "platform/posix/signals.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/posix/signal_requests.h"
#include "platform/windows/console_events.h"

namespace kryvon {
namespace signals {
namespace {

using namespace requests;

// Set after any request: the waits for input wake on it. Manual reset: DrainWake resets it.
HANDLE wake_event = nullptr;

// The status of a process that a Ctrl-C ended, as Windows gives it.
constexpr UINT kEndedByControl = 0xC000013A;
// How often a wait looks at a pipe that Windows cannot wait on.
constexpr DWORD kPipeLook_ms = 10;

void Wake() {
  if (wake_event != nullptr) SetEvent(wake_event);
}

BOOL WINAPI OnControl(DWORD event) {
  const bool is_break = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (ending.load() || (!is_break && quit_requested.load())) {
    Call(give_back_hook);
    ExitProcess(kEndedByControl);
  }
  end_signalled = true;
  (is_break ? break_requested : quit_requested) = true;
  Wake();
  // Returning from a close, a logoff or a shutdown ends the process: the program ends first, and
  // with it this thread.
  if (!is_break) Sleep(INFINITE);
  return TRUE;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS*) {
  Call(give_back_hook);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void Install() {
  if (wake_event == nullptr) wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnFault);
}

// The console is never taken from the program and given back to it: no take-over after a resume.
void SetTerminalHooks(TerminalHooks hooks) {
  give_back_hook = hooks.give_back;
}

void RequestRedraw() {
  redraw_requested = true;
  Wake();
}

// No descriptor wakes a wait on Windows: the waits here look at the wake event themselves.
int WakeFd() {
  return -1;
}

void DrainWake() {
  if (wake_event != nullptr) ResetEvent(wake_event);
}

int WaitLimit(int timeout_ms) {
  return timeout_ms;
}

Readiness WaitToRead(int fd, int timeout_ms, int) {
  const ULONGLONG start = GetTickCount64();
  auto left = [&]() -> DWORD {
    if (timeout_ms < 0) return INFINITE;
    const ULONGLONG passed = GetTickCount64() - start;
    return passed >= static_cast<ULONGLONG>(timeout_ms) ? 0
                                                        : static_cast<DWORD>(timeout_ms - passed);
  };
  // Woken by a request: the wait ends early, as a signal ends poll().
  auto woken = [](DWORD wait_ms) {
    if (wake_event == nullptr) {
      Sleep(wait_ms == INFINITE ? kPipeLook_ms : wait_ms);
      return false;
    }
    if (WaitForSingleObject(wake_event, wait_ms) != WAIT_OBJECT_0) return false;
    DrainWake();
    return true;
  };
  if (fd < 0) {
    woken(left());
    return Readiness::NotYet;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return Readiness::Failed;
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      // Windows waits on no pipe: it is looked at, and the wake event waited on in between.
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
          return Readiness::Readable;  // the data, or the end (a read then tells which)
        const DWORD wait_ms = left();
        if (wait_ms == 0) return Readiness::NotYet;
        if (woken(std::min(wait_ms, kPipeLook_ms))) return Readiness::NotYet;
      }
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (!GetConsoleMode(handle, &mode)) return Readiness::Readable;  // the null device
      HANDLE handles[2] = {handle, wake_event};
      const DWORD result =
          WaitForMultipleObjects(wake_event != nullptr ? 2 : 1, handles, FALSE, left());
      if (result == WAIT_OBJECT_0) return Readiness::Readable;
      if (result == WAIT_OBJECT_0 + 1) DrainWake();
      return result == WAIT_FAILED ? Readiness::Failed : Readiness::NotYet;
    }
    default:
      return Readiness::Readable;  // a file: its bytes, or its end, are there at once
  }
}

// The console has no suspension and no resume whose sequences could land inside a frame.
HeldTerminalSignals::HeldTerminalSignals() = default;
HeldTerminalSignals::~HeldTerminalSignals() = default;

}  // namespace signals

}  // namespace kryvon
