// SPDX-License-Identifier: MIT
// Kryvon: picks the presentation and the key source, then runs the calculator.
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "calculator/calculator.h"
#include "console/console.h"
#include "platform/posix/piped_keys.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_terminal.h"
#include "platform/snapshot.h"
#include "platform/terminal/display.h"
#include "platform/terminal/raw_keys.h"
#include "platform/text/cell_reader.h"
#include "platform/text/transcript.h"
#include "platform/window/window.h"

namespace {

// Nobody reads a transcript written to /dev/null: skip the work.
bool IsDevNull(int fd) {
  struct stat output {
  }, null_device{};
  return fstat(fd, &output) == 0 && stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(output.st_mode) && output.st_rdev == null_device.st_rdev;
}

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8, without changing the program's.
bool LocaleIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const std::string_view codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset == "UTF-8";
  freelocale(locale);
  return utf8;
}

// Keys come from standard input when it is a file, a pipe or a socket. A desktop launcher starts
// the program with /dev/null there, which must leave the window's keyboard in charge.
bool CarriesKeys(int fd) {
  struct stat input {};
  return fstat(fd, &input) == 0 &&
         (S_ISREG(input.st_mode) || S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kryvon;
  const CommandLine command_line =
      ReadCommandLine(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!command_line.run) {
    std::fputs(command_line.output.c_str(), stdout);
    std::fputs(command_line.error.c_str(), stderr);
    return command_line.exit_status;
  }
  signals::Install();

  const char* display_setting = std::getenv("KRYVON_DISPLAY");
  const std::string_view display = display_setting ? display_setting : "";
  if (!display.empty() && display != "window" && display != "terminal" && display != "none") {
    std::fprintf(stderr, "kryvon: KRYVON_DISPLAY=%s is not known; use window, terminal or none\n",
                 display_setting);
    return kUsageStatus;
  }
  const char* cells_setting = std::getenv("KRYVON_CELLS");
  std::optional<CellForm> cells = LocaleIsUtf8() ? CellForm::Braille : CellForm::Ascii;
  if (cells_setting != nullptr && *cells_setting != '\0') {
    cells = CellFormNamed(cells_setting);
    if (!cells) {
      std::fprintf(stderr, "kryvon: KRYVON_CELLS=%s is not known; use braille, ascii or blank\n",
                   cells_setting);
      return kUsageStatus;
    }
  }
  const bool stdin_terminal = isatty(STDIN_FILENO) != 0;
  const bool stdout_terminal = isatty(STDOUT_FILENO) != 0;

  std::unique_ptr<WindowPresentation> window;
  std::unique_ptr<TerminalDisplay> terminal;
  std::unique_ptr<TerminalKeys> terminal_keys;
  std::string error;
  if (display.empty() || display == "window") {
    window = OpenWindow(error, *cells);
    if (!window && display == "window") {
      std::fprintf(stderr, "kryvon: cannot open a window (KRYVON_DISPLAY=window): %s\n",
                   error.c_str());
      return kUsageStatus;
    }
    if (!window) {
      if (stdin_terminal && stdout_terminal) {
        terminal = TerminalDisplay::Open(error, *cells);
      } else {
        std::fprintf(
            stderr,
            "kryvon: no graphical display (%s); running without a picture (KRYVON_DISPLAY=none)\n",
            error.c_str());
      }
    }
  } else if (display == "terminal") {
    terminal = TerminalDisplay::Open(error, *cells);
    if (!terminal) {
      std::fprintf(stderr, "kryvon: cannot use the terminal: %s\n", error.c_str());
      return kUsageStatus;
    }
  }

  if (terminal) {
    // The keys take the terminal over before the display first draws on it.
    terminal_keys = std::make_unique<TerminalKeys>(STDIN_FILENO, STDOUT_FILENO);
    terminal_keys->SetRedrawHandler([&terminal] { terminal->Redraw(); });
    terminal->Redraw();
  }

  std::unique_ptr<KeySource> own_keys;
  KeySource* keys = nullptr;
  PipedKeys* piped_keys = nullptr;
  const bool keys_piped = !stdin_terminal && (!window || CarriesKeys(STDIN_FILENO));
  if (keys_piped) {
    auto piped = std::make_unique<PipedKeys>(STDIN_FILENO);
    piped_keys = piped.get();
    if (window) {
      piped->SetIdle(window->EventFd(), [&window] {
        window->PumpEvents();
        return window->CloseRequested();
      });
    }
    own_keys = std::move(piped);
    keys = own_keys.get();
  } else if (window) {
    own_keys = window->MakeKeys();
    keys = own_keys.get();
  } else if (terminal) {
    keys = terminal_keys.get();
  } else {
    own_keys = std::make_unique<TerminalKeys>();
    keys = own_keys.get();
  }
  SignalKeys signal_keys(*keys);

  std::vector<Presentation*> presentations;
  std::unique_ptr<StartupTerminal> startup;
  std::unique_ptr<Transcript> transcript;
  std::unique_ptr<SnapshotWriter> snapshots;
  if (window) presentations.push_back(window.get());
  if (terminal) {
    presentations.push_back(terminal.get());
  } else if (stdout_terminal) {
    startup = std::make_unique<StartupTerminal>(STDOUT_FILENO, !window);
    presentations.push_back(startup.get());
  } else if (!IsDevNull(STDOUT_FILENO)) {
    transcript = std::make_unique<Transcript>(STDOUT_FILENO, *cells);
    presentations.push_back(transcript.get());
  }
  if (const char* folder = std::getenv("KRYVON_SNAPSHOTS"); folder && *folder) {
    snapshots = std::make_unique<SnapshotWriter>(folder);
    presentations.push_back(snapshots.get());
  }

  // Started from a desktop launcher (keys from the window, no terminal), the reports wait for a
  // key as they do for a user at a terminal.
  const bool launched = window && !stdin_terminal && !keys_piped;
  Console console(signal_keys, presentations,
                  ConsoleOptions{.interactive = (stdin_terminal && stdout_terminal) || launched});
  Calculator(console).Run();
  if (piped_keys != nullptr && piped_keys->EndedWithoutCarriageReturn()) {
    std::fputs(
        "kryvon: the input's lines end in line feeds alone, but each line must end with a "
        "carriage return (byte 13); feed a text file through sed 's/$/\\r/'\n",
        stderr);
  }
  return 0;
}
