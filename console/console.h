// SPDX-License-Identifier: MIT
// The console operations: everything the calculator draws, prints and reads goes through here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <version>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "console/arithmetic.h"
#include "console/key_source.h"
#include "console/number_parse.h"
#include "console/presentation.h"
#include "console/screen.h"
#include "console/text_parse.h"
#include "console/types.h"

namespace kryvon {

// Thrown by EndProgram (and so by every way out: the fatal error report, a break, a closed
// window) and caught by the entry point, which gives back the start-up display.
struct ProgramEnd {};

// The place in the program that asked for an operation; it names the failing calculation in the
// fatal error report.
#if defined(__cpp_lib_source_location)
using Place = std::source_location;
#else
// A standard library without std::source_location (the WebAssembly build's): the same from the
// compiler's built-ins.
class Place {
 public:
  static constexpr Place current(const char* file = __builtin_FILE(),
                                 std::uint_least32_t line = __builtin_LINE()) noexcept {
    Place place;
    place.file_ = file;
    place.line_ = line;
    return place;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

// "XXXX:XXXX": a fixed identification of a place in the program, from its file name and line alone,
// so that every compiler gives the same address.
Text FailureAddress(const Place& place);

struct ConsoleOptions {
  // Standard input and standard output are both terminals: the fatal error report and a break
  // wait for a key before the program ends.
  bool interactive = false;
  int report_pause_ms = 500;
};

using Arg = std::optional<int>;  // an argument that may be left out

class Formula;

class Console {
 public:
  Console(KeySource& keys, std::vector<Presentation*> presentations, ConsoleOptions options = {});

  // Screen model and drawing.
  void SetScreenMode(Arg mode, Arg colour_switch = {}, Arg active_page = {}, Arg visible_page = {});
  void SetPaletteEntry(int attribute, long colour);
  void SetColors(Arg foreground, Arg background = {});
  void ClearScreen();
  void DrawBox(int x1, int y1, int x2, int y2);
  void DrawCircle(int cx, int cy, Single radius);
  void MoveCursor(int row, int column);
  void PrintText(std::string_view text, Ending ending);
  [[noreturn]] void EndProgram();

  // Numbers and the fatal error report.
  void PrintNumber(Single value);
  Single StoreSingle(Extended x, Place place = Place::current());
  Extended CheckedDivide(Extended dividend, Extended divisor, Place place = Place::current());
  [[noreturn]] void FatalError(std::string_view message, Place place = Place::current());
  // A formula in Single arithmetic, evaluated left to right in Extended and stored once.
  Formula Evaluate(Single first, Place place = Place::current());

  // Line input and number entry.
  void InputText(std::string_view prompt, EntryForm form, Text& target);
  void InputNumber(std::string_view prompt, EntryForm form, Single& target);

  // For the entry point: the program has ended; show the blank start-up text display.
  void ShowStartupDisplay();

  const Screen& screen() const { return screen_; }
  int bells() const { return bells_; }  // how often the bell sounded
  // The line the editor handed over last, before any parse.
  const Text& last_line() const { return last_line_; }

 private:
  struct ParseOutcome;
  template <typename Parse>
  void PromptedEntry(std::string_view prompt, EntryForm form, Parse parse);
  // Runs the line editor; every other end of the entry than Enter ends the program here.
  Text EditLine();
  // Ctrl-C or Ctrl-Break in line input: "*Break*" and the end of the program.
  [[noreturn]] void Break();
  // The closing steps of a report: the pause text and a key wait when keyboard and screen are the
  // interactive console, then the end of the program.
  [[noreturn]] void EndAfterReport();
  // The fatal error report with the address given.
  [[noreturn]] void FatalErrorAt(std::string_view message, std::string_view address);
  void WriteTeletype(std::string_view text);
  // Writes the glyphs at the start of `text` up to the first code that PrintText acts on (7, 9
  // to 13, 28 to 31) at once; how many.
  std::size_t WriteGlyphRun(std::string_view text) {
    static constexpr auto kActedOn = [] {
      std::array<bool, 256> acted_on{};
      for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) acted_on[code] = true;
      return acted_on;
    }();
    std::size_t run = 1;
    // Eight codes at a time while none is below 32, as every code acted on is.
    for (std::uint64_t word; run + 8 <= text.size(); run += 8) {
      std::memcpy(&word, text.data() + run, sizeof word);
      if (((word - 0x2020'2020'2020'2020u) & ~word & 0x8080'8080'8080'8080u) != 0) break;
    }
    while (run < text.size() && !kActedOn[static_cast<unsigned char>(text[run])]) ++run;
    screen_.WriteText(text.substr(0, run));
    return run;
  }
  // Blanks up to the next multiple of `width` columns, as a tab and a comma write them.
  void WriteBlanksToStop(int width);
  void ShowAll(WaitPoint point);
  void Bell();
  void WaitForAnyKey();
  // Reads every key that is waiting; false when the input ended or a quit came among them.
  bool DiscardWaitingKeys();
  void CheckInt16(long value, const Place& place);

  Screen screen_;
  KeySource& keys_;
  std::vector<Presentation*> presentations_;
  ConsoleOptions options_;
  CursorMark mark_{};
  int bells_ = 0;
  bool ending_ = false;
  Text last_line_;
};

class Formula {
 public:
  Formula(Console& console, Single first, Place place)
      : console_(console), value_(first), place_(place) {}
  Formula& Times(Single operand) {
    value_ = value_ * operand;
    return *this;
  }
  Formula& DividedBy(Single operand) {
    value_ = console_.CheckedDivide(value_, operand, place_);
    return *this;
  }
  Formula& Plus(Single operand) {
    value_ = value_ + operand;
    return *this;
  }
  Single Store() { return console_.StoreSingle(value_, place_); }

 private:
  Console& console_;
  Extended value_;
  Place place_;
};

inline Formula Console::Evaluate(Single first, Place place) {
  return Formula(*this, first, place);
}

}  // namespace kryvon
