// SPDX-License-Identifier: MIT
// The console's operations, timed without any presentation: what the program costs between two
// waits for a key.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculator/calculator.h"
#include "console/console.h"
#include "console/number_format.h"
#include "console/number_parse.h"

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

// Keys that drive a benchmark from inside line input: `setup` first, untimed; then `round` over
// and over; then `ending`, untimed. Each key of the round that comes after a pause (not waiting)
// starts one benchmark iteration, which lasts until the editor waits for the next such key.
class RoundKeys final : public KeySource {
 public:
  RoundKeys(benchmark::State& state, std::vector<Typed> setup, std::vector<Typed> round,
            std::vector<Typed> ending)
      : state_(state),
        setup_(std::move(setup)),
        round_(std::move(round)),
        ending_(std::move(ending)) {}

  Key ReadKey() override {
    if (next_setup_ < setup_.size()) return setup_[next_setup_++].key;
    if (!timed_out_) {
      const Typed& next = round_[next_round_];
      if (next.waiting || state_.KeepRunning()) {
        next_round_ = (next_round_ + 1) % round_.size();
        return next.key;
      }
      timed_out_ = true;
    }
    if (next_ending_ < ending_.size()) return ending_[next_ending_++].key;
    return Key::Of(KeyKind::EndOfInput);
  }
  bool KeyWaiting() override {
    if (next_setup_ < setup_.size()) return setup_[next_setup_].waiting;
    return !timed_out_ && round_[next_round_].waiting;
  }
  void Pause(int) override {}

 private:
  benchmark::State& state_;
  std::vector<Typed> setup_, round_, ending_;
  std::size_t next_setup_ = 0, next_round_ = 0, next_ending_ = 0;
  bool timed_out_ = false;
};

// One menu cycle as the user sees it: Enter at the menu prompt (an unlisted answer, the empty
// one), and the whole menu drawn again up to the cursor mark waiting after the prompt.
void MenuScreen(benchmark::State& state) {
  RoundKeys keys(state, {}, Bytes("\r", false), Bytes("10\r\r", false));
  Console console(keys, {});
  Calculator(console).Run();
}
BENCHMARK(MenuScreen);

class NoKeys final : public KeySource {
 public:
  Key ReadKey() override { return Key::Of(KeyKind::EndOfInput); }
  bool KeyWaiting() override { return false; }
  void Pause(int) override {}
};

// A page that holds something: a blank page needs no clearing, and the menu clears twice.
void ClearScreen(benchmark::State& state) {
  NoKeys keys;
  Console console(keys, {});
  console.SetScreenMode(9, 1, 1);
  for (auto _ : state) {
    console.DrawBox(0, 0, 0, 0);  // one pixel
    console.ClearScreen();
  }
}
BENCHMARK(ClearScreen);

void OneCharacter(benchmark::State& state) {
  NoKeys keys;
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
  NoKeys keys;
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
void EnterAtMenuPrompt(RoundKeys& keys) {
  Console console(keys, {});
  console.SetScreenMode(9, 1, 1);
  console.MoveCursor(23, 29);
  Text answer;
  console.InputText(" 1 2 3 4 5 6 7 8 9 or 10", EntryForm::NewLine, answer);
}

// One key in a line of 254 or 255 characters in insert mode, the line running over four rows of
// the scrolled viewport: a character inserted (the line is 255 long) and Backspace (254 again),
// one key per iteration.
void KeyInLongLine(benchmark::State& state, bool at_start) {
  std::vector<Typed> setup = Bytes(std::string(254, 'x'), true);
  if (at_start) setup.push_back({Key::Of(KeyKind::Home)});
  setup.push_back({Key::Of(KeyKind::Insert)});
  std::vector<Typed> round{{Key::Char('y')}, {Key::Of(KeyKind::Backspace)}};
  if (at_start) {
    // With the cursor at index 0, "y" goes in front of the line and Backspace takes it out again.
    setup.push_back({Key::Char('y')});
    std::swap(round[0], round[1]);
  }
  RoundKeys keys(state, std::move(setup), std::move(round), Bytes("\r", false));
  EnterAtMenuPrompt(keys);
}
BENCHMARK_CAPTURE(KeyInLongLine, at_end, false);
BENCHMARK_CAPTURE(KeyInLongLine, at_start, true);

// Sixteen characters that arrive together (a paste) are entered and drawn as one group; Home
// before them (a key of its own, no drawing) lets each group overwrite the one before.
void GroupOf16Characters(benchmark::State& state) {
  std::vector<Typed> round{{Key::Of(KeyKind::Home)}};
  for (Typed typed : Bytes("0123456789ABCDEF", true)) round.push_back(typed);
  RoundKeys keys(state, {}, std::move(round), Bytes("\r", false));
  EnterAtMenuPrompt(keys);
}
BENCHMARK(GroupOf16Characters);

}  // namespace
}  // namespace kryvon
