// SPDX-License-Identifier: MIT
// The console's operations between two waits for a key, with each presentation attached as the
// program attaches it: none, the transcript, the terminal renderer, the window's own CPU part (on
// SDL's dummy video driver) and snapshots. The end prints each target beside its figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculator/calculator.h"
#include "console/console.h"
#include "console/number_format.h"
#include "console/number_parse.h"
#include "platform/snapshot.h"
#include "platform/terminal/display.h"
#include "platform/transcript.h"
#include "platform/window/display.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

struct Typed {
  Key key;
  bool waiting = false;  // already there when the key before it is read (fast typing, a paste)
};

std::vector<Typed> Bytes(std::string_view bytes, bool waiting) {
  std::vector<Typed> keys;
  for (unsigned char byte : bytes) keys.push_back({KeyFromByte(byte), waiting});
  return keys;
}

void Add(testing::ScriptedKeys& keys, const std::vector<Typed>& typed) {
  for (const Typed& key : typed) {
    if (!key.waiting) keys.AddPauseMark();
    keys.Add(key.key);
  }
}

// Drives a benchmark from inside line input: `setup` first, untimed; then `round` over and over;
// then `ending`, untimed. Each key of the round that comes after a pause (not waiting) starts one
// benchmark iteration, which lasts until the editor waits for the next such key.
void PlayRounds(testing::ScriptedKeys& keys, benchmark::State& state,
                const std::vector<Typed>& setup, std::vector<Typed> round,
                std::vector<Typed> ending) {
  Add(keys, setup);
  keys.OnRead([&keys, &state, round = std::move(round), ending = std::move(ending),
               next = std::size_t{0}, ended = false]() mutable {
    if (!keys.empty() || ended) return;
    if (!state.KeepRunning()) {
      ended = true;
      Add(keys, ending);
      return;
    }
    // The key after the pause and the keys that come with it.
    do {
      Add(keys, {round[next]});
      next = (next + 1) % round.size();
    } while (round[next].waiting);
  });
}

// The terminal renderer writing into a buffer; counts the bytes of each look.
class RendererIntoBuffer final : public Presentation {
 public:
  void Show(const FrameView& frame, WaitPoint point) override {
    out_.clear();
    renderer_.Render(frame, out_);
    looks.push_back({point, out_.size()});
  }
  struct Look {
    WaitPoint point;
    std::size_t bytes;
  };
  std::vector<Look> looks;

 private:
  // An xterm with 24-bit colour, as its terminfo entry describes it.
  TerminalRenderer renderer_{ReadCapabilities("xterm-256color", "truecolor"), CellForm::Braille};
  std::string out_;
};

enum class Attached { None, Transcript, Terminal, Window, Snapshots };

// One presentation of each kind, made once: the window is one window for the whole run.
struct Presentations {
  Presentations() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    window = WindowDisplay::Open(error);
    if (!window) std::fprintf(stderr, "no window on the dummy driver: %s\n", error.c_str());
    // In memory where there is such a folder: the cost of a snapshot, not of the disk under it.
    std::string folder_template =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
        "/kryvon-bench-shots-XXXXXX";
    folder = mkdtemp(folder_template.data());
  }
  ~Presentations() { std::filesystem::remove_all(folder); }
  std::vector<Presentation*> For(Attached attached) {
    switch (attached) {
      case Attached::None:
        return {};
      case Attached::Transcript:
        transcript = std::make_unique<Transcript>(null_fd, CellForm::Braille);
        return {transcript.get()};
      case Attached::Terminal:
        terminal = std::make_unique<RendererIntoBuffer>();
        return {terminal.get()};
      case Attached::Window:
        if (!window) return {};
        return {window.get()};
      case Attached::Snapshots:
        snapshots = std::make_unique<SnapshotWriter>(folder);
        return {snapshots.get()};
    }
    return {};
  }
  int null_fd = open("/dev/null", O_WRONLY);
  std::unique_ptr<WindowDisplay> window;
  std::unique_ptr<Transcript> transcript;
  std::unique_ptr<RendererIntoBuffer> terminal;
  std::unique_ptr<SnapshotWriter> snapshots;
  std::string folder;
};

Presentations& Attach() {
  static Presentations presentations;
  return presentations;
}

// One menu cycle as the user sees it: Enter at the menu prompt (an unlisted answer, the empty
// one), and the whole menu drawn again up to the cursor mark waiting after the prompt.
void MenuScreen(benchmark::State& state, Attached attached) {
  testing::ScriptedKeys keys;
  PlayRounds(keys, state, {}, Bytes("\r", false), Bytes("10\r\r", false));
  Console console(keys, Attach().For(attached));
  Calculator(console).Run();
}
BENCHMARK_CAPTURE(MenuScreen, none, Attached::None);
BENCHMARK_CAPTURE(MenuScreen, transcript, Attached::Transcript);
BENCHMARK_CAPTURE(MenuScreen, terminal, Attached::Terminal);
BENCHMARK_CAPTURE(MenuScreen, window, Attached::Window);

// One snapshot of the menu: the frame's changed rows, the 4-bit picture, the PNG file.
void MenuSnapshot(benchmark::State& state) {
  testing::ScriptedKeys keys;
  PlayRounds(keys, state, {}, Bytes("\r", false), Bytes("10\r\r", false));
  Console console(keys, Attach().For(Attached::Snapshots));
  Calculator(console).Run();
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Attach().folder)) {
    size = std::max(size, entry.file_size());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(MenuSnapshot);

// A page that holds something: a blank page needs no clearing, and the menu clears twice.
void ClearScreen(benchmark::State& state) {
  testing::ScriptedKeys keys;  // none
  Console console(keys, {});
  console.SetScreenMode(9, 1, 1);
  for (auto _ : state) {
    console.DrawBox(0, 0, 0, 0);  // one pixel
    console.ClearScreen();
  }
}
BENCHMARK(ClearScreen);

void OneCharacter(benchmark::State& state) {
  testing::ScriptedKeys keys;  // none
  Console console(keys, {});
  console.SetScreenMode(9, 1, 1);
  for (auto _ : state) {
    console.MoveCursor(12, 40);
    console.PrintText("A", Ending::Stay);
  }
}
BENCHMARK(OneCharacter);

// From row 24: 255 characters and the new line scroll the text viewport four times.
void PrintText255WithScrolling(benchmark::State& state) {
  testing::ScriptedKeys keys;  // none
  Console console(keys, {});
  console.SetScreenMode(9, 1, 1);
  const std::string text(255, 'W');
  for (auto _ : state) {
    console.MoveCursor(24, 1);
    console.PrintText(text, Ending::NewLine);
  }
}
BENCHMARK(PrintText255WithScrolling);

void FormatNumberOfSingles(benchmark::State& state) {
  const Single values[] = {0.0f,     1.0f,        -2.5f,   1.0f / 3,      292.87f,
                           3514.44f, 12345678.0f, 3.4e38f, 1.401298e-45f, 1.757004e-40f};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumber(values[next]));
    next = (next + 1) % std::size(values);
  }
}
BENCHMARK(FormatNumberOfSingles);

void ParseNumberOfLines(benchmark::State& state) {
  const std::string_view lines[] = {"1000",
                                    "- 12.5E-3",
                                    "&HFFFF",
                                    "3.402823E+38",
                                    "1,000",
                                    "5.5%",
                                    "123456789012345678901234567890"};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(lines[next]));
    next = (next + 1) % std::size(lines);
  }
}
BENCHMARK(ParseNumberOfLines);

// Line input at the menu prompt (row 23, column 55), until the round is over and Enter comes.
void EnterAtMenuPrompt(testing::ScriptedKeys& keys, Attached attached = Attached::None) {
  Console console(keys, Attach().For(attached));
  console.SetScreenMode(9, 1, 1);
  console.MoveCursor(23, 29);
  Text answer;
  console.InputText(" 1 2 3 4 5 6 7 8 9 or 10", EntryForm::NewLine, answer);
}

// One key in a line of 254 or 255 characters in insert mode, the line running over four rows of
// the scrolled viewport: a character inserted (the line is 255 long) and Backspace (254 again),
// one key per iteration.
void KeyInLongLine(benchmark::State& state, bool at_start, Attached attached) {
  std::vector<Typed> setup = Bytes(std::string(254, 'x'), true);
  if (at_start) setup.push_back({Key::Of(KeyKind::Home)});
  setup.push_back({Key::Of(KeyKind::Insert)});
  std::vector<Typed> round{{Key::Char('y')}, {Key::Of(KeyKind::Backspace)}};
  if (at_start) {
    // With the cursor at index 0, "y" goes in front of the line and Backspace takes it out again.
    setup.push_back({Key::Char('y')});
    std::swap(round[0], round[1]);
  }
  testing::ScriptedKeys keys;
  PlayRounds(keys, state, setup, std::move(round), Bytes("\r", false));
  EnterAtMenuPrompt(keys, attached);
}
BENCHMARK_CAPTURE(KeyInLongLine, at_end, false, Attached::None);
BENCHMARK_CAPTURE(KeyInLongLine, at_start, true, Attached::None);
BENCHMARK_CAPTURE(KeyInLongLine, at_end_transcript, false, Attached::Transcript);
BENCHMARK_CAPTURE(KeyInLongLine, at_end_terminal, false, Attached::Terminal);
BENCHMARK_CAPTURE(KeyInLongLine, at_end_window, false, Attached::Window);
BENCHMARK_CAPTURE(KeyInLongLine, at_start_transcript, true, Attached::Transcript);
BENCHMARK_CAPTURE(KeyInLongLine, at_start_terminal, true, Attached::Terminal);
BENCHMARK_CAPTURE(KeyInLongLine, at_start_window, true, Attached::Window);

// Sixteen characters that arrive together (a paste) are entered and drawn as one group; Home
// before them (a key of its own, no drawing) lets each group overwrite the one before.
void GroupOf16Characters(benchmark::State& state) {
  std::vector<Typed> round{{Key::Of(KeyKind::Home)}};
  for (Typed typed : Bytes("0123456789ABCDEF", true)) round.push_back(typed);
  testing::ScriptedKeys keys;
  PlayRounds(keys, state, {}, std::move(round), Bytes("\r", false));
  EnterAtMenuPrompt(keys);
}
BENCHMARK(GroupOf16Characters);

struct TerminalBytes {
  double per_key = 0;
  std::size_t backspace = 0;
  std::size_t menu_to_screen = 0;
  std::size_t result_to_menu = 0;
};

// The terminal's bytes for four characters typed at the menu prompt and the first Backspace after
// them, for the change from the menu to the first conversion screen once "1" and Enter are typed
// there, and for the change from that conversion's result back to the menu.
TerminalBytes MeasureTerminalBytes() {
  RendererIntoBuffer terminal;
  // Keys typed one by one, each after a pause.
  testing::ScriptedKeys keys;
  Add(keys, Bytes("wxyz\b\b\b\b1\r100\r\r10\r\r", false));
  Console console(keys, {&terminal});
  Calculator(console).Run();
  TerminalBytes measured;
  // The menu's entry start, then a key wait before each key: the waits after the four letters.
  const auto& looks = terminal.looks;
  if (looks.size() < 12) return measured;
  for (int key = 2; key <= 5; ++key) measured.per_key += static_cast<double>(looks[key].bytes);
  measured.per_key /= 4;
  measured.backspace = looks[6].bytes;
  // The entry starts: the menu, the conversion's value, its result, the menu again.
  std::vector<std::size_t> entry_starts;
  for (const auto& look : looks) {
    if (look.point == WaitPoint::EntryStart) entry_starts.push_back(look.bytes);
  }
  if (entry_starts.size() < 4) return measured;
  measured.menu_to_screen = entry_starts[1];
  measured.result_to_menu = entry_starts[3];
  return measured;
}

// Keeps the real time of every benchmark, by name, in microseconds: the median of its
// repetitions when it was repeated.
class Collecting final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      microseconds[run.run_name.str()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> microseconds;
  std::map<std::string, double> counters;
};

void Target(const char* what, double figure, const char* unit, double target, bool below = true) {
  if (figure <= 0) {
    std::printf("%-58s not measured (target %s %g %s)\n", what, below ? "under" : "at most", target,
                unit);
    return;
  }
  const bool met = below ? figure < target : figure <= target;
  std::printf("%-58s %9.2f %-3s (target %s %g %s): %s\n", what, figure, unit,
              below ? "under" : "at most", target, unit, met ? "met" : "MISSED");
}

}  // namespace
}  // namespace kryvon

int main(int argc, char** argv) {
  using namespace kryvon;
  benchmark::Initialize(&argc, argv);
  Collecting results;
  benchmark::RunSpecifiedBenchmarks(&results);
  auto us = [&results](const std::string& name) {
    const auto found = results.microseconds.find(name);
    return found == results.microseconds.end() ? 0.0 : found->second;
  };
  std::printf("\nTargets\n");
  Target("Menu drawing, transcript attached", us("MenuScreen/transcript"), "us", 30);
  Target("Menu drawing, terminal renderer attached", us("MenuScreen/terminal"), "us", 30);
  Target("One key in a 255-character line, transcript attached",
         std::max(us("KeyInLongLine/at_end_transcript"), us("KeyInLongLine/at_start_transcript")),
         "us", 5);
  Target("One key in a 255-character line, terminal renderer attached",
         std::max(us("KeyInLongLine/at_end_terminal"), us("KeyInLongLine/at_start_terminal")), "us",
         5);
  Target("One key in a 255-character line, the window's CPU part",
         std::max(us("KeyInLongLine/at_end_window"), us("KeyInLongLine/at_start_window")), "us", 5);
  std::printf("(snapshots written to %s)\n", Attach().folder.c_str());
  Target("One PNG snapshot (with a menu drawn before it)", us("MenuSnapshot") / 1000, "ms", 0.5);
  Target("Size of one PNG snapshot of the menu", results.counters["bytes"] / 1000, "KB", 17.5);
  const TerminalBytes bytes = MeasureTerminalBytes();
  Target("Terminal bytes per typed key", bytes.per_key, "B", 24, false);
  Target("Terminal bytes for a Backspace at a prompt", static_cast<double>(bytes.backspace), "B",
         12, false);
  Target("Terminal bytes for the change from the menu to a screen",
         static_cast<double>(bytes.menu_to_screen), "B", 2400, false);
  Target("Terminal bytes for the change from a result back to the menu",
         static_cast<double>(bytes.result_to_menu), "B", 2400, false);
  benchmark::Shutdown();
  return 0;
}
