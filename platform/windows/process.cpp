// SPDX-License-Identifier: MIT
// The program's start on Windows. It is a program of the Windows subsystem (no console window
// opens for it from Explorer); started from a console, it takes that console up, for its terminal
// presentation and its transcript, before anything else runs. Redirected standard handles stay as
// they were given. Every standard stream is in binary mode: byte 13 stays byte 13, and a
// transcript's lines end in line feeds as on Linux.
#include "platform/posix/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace kryvon {
namespace {

// The console's own device for a standard handle that the start left without one.
void TakeUpConsoleHandle(DWORD which, int fd) {
  const HANDLE given = GetStdHandle(which);
  if (given != nullptr && given != INVALID_HANDLE_VALUE) return;
  const wchar_t* device = which == STD_INPUT_HANDLE ? L"CONIN$" : L"CONOUT$";
  const HANDLE console =
      CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  SetStdHandle(which, console);
  const int console_fd = _open_osfhandle(reinterpret_cast<intptr_t>(console),
                                         which == STD_INPUT_HANDLE ? _O_RDONLY : 0);
  if (console_fd >= 0 && console_fd != fd) {
    _dup2(console_fd, fd);
    _close(console_fd);
  }
}

// The console, where it takes the virtual-terminal sequences (Windows 10 and 11), is a terminal of
// xterm's kind: TERM says so when the environment names none (a shell of Git for Windows or MSYS2
// names its own), so that the terminal presentation's rules hold as on Linux.
void NameTheConsole() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0') return;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return;
  const bool takes_sequences =
      SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  SetConsoleMode(output, mode);
  if (takes_sequences) _putenv_s("TERM", "xterm-256color");
}

// Before main: --help and --version are written to the console too.
const bool standard_streams_ready = [] {
  const bool any_missing = [] {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      const HANDLE handle = GetStdHandle(which);
      if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    }
    return false;
  }();
  if (any_missing && AttachConsole(ATTACH_PARENT_PROCESS)) {
    TakeUpConsoleHandle(STD_INPUT_HANDLE, 0);
    TakeUpConsoleHandle(STD_OUTPUT_HANDLE, 1);
    TakeUpConsoleHandle(STD_ERROR_HANDLE, 2);
  }
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  // The terminal presentation writes UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  NameTheConsole();
  return true;
}();

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // -2: a program without a console whose start gave it no such handle.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    const int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
    if (null_fd >= 0 && null_fd != fd) {
      _dup2(null_fd, fd);
      _close(null_fd);
    }
  }
}

// LC_ALL, LC_CTYPE and LANG name the locale where they are set (the shells of Git for Windows and
// MSYS2 set them, Wine passes them on); otherwise the system's code page tells.
bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale = value;
    for (char& c : locale) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  }
  return GetACP() == CP_UTF8;
}

// Standard input and output are both the one console the program has.
bool SameTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool ErrorsOnOutputTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// A pipe's size is its creator's choice on Windows.
void EnlargePipe(int) {}

}  // namespace kryvon
