// SPDX-License-Identifier: MIT
// Kryvon: finds out how it was started, chooses the presentation and the key source by the rules
// of the set-up, builds them and runs the calculator.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/setup.h"
#include "calculator/calculator.h"
#include "console/console.h"
#include "platform/posix/message.h"
#include "platform/posix/piped_keys.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_terminal.h"
#include "platform/posix/stream_kind.h"
#include "platform/posix/write_all.h"
#include "platform/snapshot.h"
#include "platform/terminal/display.h"
#include "platform/terminal/lines.h"
#include "platform/terminal/raw_keys.h"
#include "platform/text/transcript.h"
#include "platform/window/window.h"

namespace {

// The status of a command-line answer that could not be written, as the usual tools give it.
constexpr int kWriteErrorStatus = 2;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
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

// Whether standard input and standard output are the one terminal.
bool SameTerminal() {
  struct stat input {
  }, output{};
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         input.st_rdev == output.st_rdev;
}

// Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null: the first file the program
// opens would take its number otherwise (a pipe as standard input, reading for ever).
void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

int Run(int argc, char** argv) {
  using namespace kryvon;
  const CommandLine command_line =
      ReadCommandLine(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!command_line.run) {
    // Help that cannot be written (a full disk, a closed pipe) is a failure, as for any command.
    if (!WriteAll(STDOUT_FILENO, command_line.output)) {
      ReportError(std::string("write error: ") + std::strerror(errno));
      return kWriteErrorStatus;
    }
    WriteAll(STDERR_FILENO, command_line.error);
    return command_line.exit_status;
  }
  // Before any file is opened: a closed standard stream would take its number.
  Environment environment;
  environment.input = StreamKindOf(STDIN_FILENO);
  environment.output = StreamKindOf(STDOUT_FILENO);
  environment.display_setting = Setting("KRYVON_DISPLAY");
  environment.cells_setting = Setting("KRYVON_CELLS");
  environment.term = Setting("TERM");
  // Only a terminal on standard output asks whether its type is known.
  environment.term_known =
      environment.output == StreamKind::Terminal && TerminalTypeKnown(environment.term);
  environment.same_terminal = SameTerminal();
  environment.inside_emacs = Setting("INSIDE_EMACS");
  environment.utf8_locale = LocaleIsUtf8();
  environment.no_color = std::getenv("NO_COLOR") != nullptr;
  environment.video_driver_setting = Setting("SDL_VIDEODRIVER");
  OpenMissingStandardDescriptors();
  signals::Install();

  Setup setup = ChooseSetup(environment);
  std::unique_ptr<WindowPresentation> window;
  if (setup.try_window) {
    window = OpenWindow(environment.window_error, setup.cells);
    environment.window_tried = true;
    environment.window_opened = window != nullptr;
    if (window) environment.video_driver = window->VideoDriver();
    setup = ChooseSetup(environment);
  }
  // Settings and reasons from outside are quoted with their control bytes escaped.
  if (!setup.notice.empty()) ReportError(Printable(setup.notice));
  if (setup.refusal) return *setup.refusal;
  if (setup.display != Display::Window) window.reset();

  std::unique_ptr<TerminalDisplay> terminal;
  std::unique_ptr<TerminalKeys> terminal_keys;
  if (setup.keys == KeysFrom::Terminal) {
    // The keys take the terminal over before the display first draws on it.
    terminal_keys = std::make_unique<TerminalKeys>(
        STDIN_FILENO, setup.display == Display::Terminal ? STDOUT_FILENO : -1);
  }
  if (setup.display == Display::Terminal) {
    terminal = std::make_unique<TerminalDisplay>(STDOUT_FILENO, setup.cells, setup.colour);
    terminal_keys->SetRedrawHandler([&terminal] { terminal->Redraw(); });
    terminal_keys->SetHold([&terminal] { return terminal->TooSmall(); });
    terminal->Redraw();
  }

  std::unique_ptr<LineTerminal> lines;
  if (setup.display == Display::Lines)
    lines = std::make_unique<LineTerminal>(STDIN_FILENO, STDOUT_FILENO, setup.cells);

  std::unique_ptr<KeySource> own_keys;
  KeySource* keys = nullptr;
  PipedKeys* piped_keys = nullptr;
  switch (setup.keys) {
    case KeysFrom::StandardInput: {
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
      break;
    }
    case KeysFrom::Window:
      own_keys = window->MakeKeys();
      keys = own_keys.get();
      break;
    case KeysFrom::Terminal:
      keys = terminal_keys.get();
      break;
    case KeysFrom::Lines:
      keys = lines.get();
      break;
  }
  SignalKeys signal_keys(*keys);

  std::vector<Presentation*> presentations;
  std::unique_ptr<StartupTerminal> startup;
  std::unique_ptr<Transcript> transcript;
  std::unique_ptr<SnapshotWriter> snapshots;
  if (window) presentations.push_back(window.get());
  if (terminal) presentations.push_back(terminal.get());
  if (lines) presentations.push_back(lines.get());
  if (setup.blank_terminal) {
    startup = std::make_unique<StartupTerminal>(STDOUT_FILENO);
    presentations.push_back(startup.get());
  }
  if (setup.transcript) {
    // A transcript into a pipe comes in large pieces: a pipe that holds more of them wakes its
    // reader (and this program) less often. Where it is refused, nothing changes.
    if (environment.output == StreamKind::Pipe) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    transcript = std::make_unique<Transcript>(STDOUT_FILENO, setup.cells);
    presentations.push_back(transcript.get());
  }
  if (const std::string folder = Setting("KRYVON_SNAPSHOTS"); !folder.empty()) {
    snapshots = std::make_unique<SnapshotWriter>(folder);
    presentations.push_back(snapshots.get());
  }

  // On the heap: the console's pages are too big for a small stack.
  auto console = std::make_unique<Console>(signal_keys, presentations,
                                           ConsoleOptions{.interactive = setup.interactive});
  Calculator(*console).Run();
  signals::BeginEnding();
  if (piped_keys != nullptr && piped_keys->EndedWithoutCarriageReturn()) {
    ReportError(
        "the input's lines end in line feeds alone, but each line must end with a carriage "
        "return (byte 13); feed a text file through sed 's/$/\\r/'");
  }
  return 0;
}

}  // namespace

// Whatever fails beyond the calculation (no memory, above all) unwinds to here: every presentation
// has given its display back on the way, and the status says that the program did not finish.
int main(int argc, char** argv) {
  // When not even the failure can be thrown (no memory left for it), the terminal is still given
  // back, and the status still says that the program did not finish.
  std::set_terminate([] {
    kryvon::signals::GiveBackTerminal();
    kryvon::WriteAll(STDERR_FILENO, "kryvon: stopped: no memory left to go on\n");
    std::_Exit(EXIT_FAILURE);
  });
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    kryvon::ReportError(std::string("stopped: ") + kryvon::Printable(failure.what()));
    return EXIT_FAILURE;
  }
}
