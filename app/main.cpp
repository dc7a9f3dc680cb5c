// SPDX-License-Identifier: MIT
// Kryvon: finds out how it was started, chooses the set-up by its rules, builds the front it
// names (the keys and their presentations) and what goes with any front, and runs the calculator.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/fronts.h"
#include "app/setup.h"
#include "calculator/calculator.h"
#include "console/console.h"
#include "platform/posix/message.h"
#include "platform/posix/process.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_terminal.h"
#include "platform/posix/stream_kind.h"
#include "platform/posix/write_all.h"
#include "platform/snapshot.h"
#include "platform/transcript.h"
#include "platform/window/window.h"

namespace {

using namespace kryvon;

// The status of a command-line answer that could not be written, as the usual tools give it.
constexpr int kWriteErrorStatus = 2;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The answer to --help, --version or a refused argument.
int Answer(const CommandLine& command_line) {
  // Help that cannot be written (a full disk, a closed pipe) is a failure, as for any command.
  if (!WriteAll(STDOUT_FILENO, command_line.output)) {
    ReportError(std::string("write error: ") + std::strerror(errno));
    return kWriteErrorStatus;
  }
  WriteAll(STDERR_FILENO, command_line.error);
  return command_line.exit_status;
}

Environment ReadEnvironment() {
  Environment environment;
  environment.input = StreamKindOf(STDIN_FILENO);
  environment.output = StreamKindOf(STDOUT_FILENO);
  environment.display_setting = Setting("KRYVON_DISPLAY");
  environment.cells_setting = Setting("KRYVON_CELLS");
  environment.term = Setting("TERM");
  // Only a terminal on standard output asks whether its type is known.
  environment.term_known =
      environment.output == StreamKind::Terminal && TerminalTypeKnown(environment.term);
  // Asked only where it decides anything: both streams are terminals.
  environment.same_terminal = environment.input != StreamKind::Terminal ||
                              environment.output != StreamKind::Terminal || SameTerminal();
  environment.errors_on_terminal =
      environment.output == StreamKind::Terminal && ErrorsOnOutputTerminal();
  environment.inside_emacs = Setting("INSIDE_EMACS");
  environment.utf8_locale = LocaleIsUtf8();
  environment.no_color = std::getenv("NO_COLOR") != nullptr;
  environment.video_driver_setting = Setting("SDL_VIDEODRIVER");
  return environment;
}

// What shows the screen besides the front's own presentations: the start-up terminal blanked, the
// transcript, the snapshots.
std::vector<std::unique_ptr<Presentation>> MakeSinks(const Setup& setup, StreamKind output) {
  std::vector<std::unique_ptr<Presentation>> sinks;
  if (setup.blank_terminal) sinks.push_back(std::make_unique<StartupTerminal>(STDOUT_FILENO));
  if (setup.transcript) {
    if (output == StreamKind::Pipe) EnlargePipe(STDOUT_FILENO);
    sinks.push_back(std::make_unique<Transcript>(STDOUT_FILENO, setup.cells));
  }
  if (const std::string folder = Setting("KRYVON_SNAPSHOTS"); !folder.empty())
    sinks.push_back(std::make_unique<SnapshotWriter>(folder));
  return sinks;
}

int Run(int argc, char** argv) {
  const CommandLine command_line =
      ReadCommandLine(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!command_line.run) return Answer(command_line);
  // Before any file is opened: a closed standard stream would take its number.
  Environment environment = ReadEnvironment();
  PrepareStandardStreams();
  signals::Install();

  // A window must be tried to be known; the choice is made again with what came of it.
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

  std::string ending_notice;
  {
    const std::unique_ptr<Front> front = MakeFront(setup, std::move(window));
    const std::vector<std::unique_ptr<Presentation>> sinks = MakeSinks(setup, environment.output);
    std::vector<Presentation*> presentations = front->presentations();
    for (const auto& sink : sinks) presentations.push_back(sink.get());
    SignalKeys keys(front->keys());
    // On the heap: the console's pages are too big for a small stack.
    auto console = std::make_unique<Console>(keys, presentations,
                                             ConsoleOptions{.interactive = setup.interactive});
    Calculator(*console).Run();
    signals::BeginEnding();
    ending_notice = setup.notice_again ? Printable(setup.notice) : front->ending_notice();
  }
  // Once the display is given back, where it is read.
  if (!ending_notice.empty()) ReportError(ending_notice);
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
  } catch (const std::bad_alloc&) {
    kryvon::ReportError("stopped: no memory left to go on");
    return EXIT_FAILURE;
  } catch (const std::exception& failure) {
    kryvon::ReportError(std::string("stopped: ") + kryvon::Printable(failure.what()));
    return EXIT_FAILURE;
  }
}
