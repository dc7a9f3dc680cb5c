// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "console/arithmetic.h"
#include "console/line_editor.h"
#include "console/number_format.h"

namespace kryvon {
namespace {

// Carries out the calculator's console operations: it checks arguments, changes the screen, reads
// entries and reports faults. Drawing and printing change only screen_; the presentations get the
// picture when ShowAll runs, at a wait or on leaving. An entry passes from the prompt through the
// line editor to a parser and is asked for again until accepted. Faults, breaks and a normal end
// all finish in EndProgram, which throws ProgramEnd, so operations return no error codes.
constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
constexpr std::string_view kInputPastEnd = "Input past end of file";
// The end of the input is no calculation's failure: it is reported at an address of its own.
constexpr std::string_view kInputEndAddress = "AD55:1BC5";
constexpr std::string_view kModuleName = "KRYVON2A";
constexpr std::string_view kPauseText = "Hit any key to return to system";
constexpr int kTabWidth = 8;
constexpr int kZoneWidth = 14;
// Zones start at columns 1, 15, 29, 43 and 57; from 57 on, a comma ending goes to the next line.
constexpr int kLastZoneStart = 57;

bool InRange(long value, long low, long high) {
  return value >= low && value <= high;
}

}  // namespace

// Turns a source position into a stable address for reports. Moving the line or renaming the file
// changes the address; building in another folder does not.
Text FailureAddress(const Place& place) {
  // FNV-1a over the file name (without its folders) and the line.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (unsigned char byte : bytes) {
      hash ^= byte;
      hash *= 16777619u;
    }
  };
  std::string_view file = place.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  mix(file);
  const std::uint32_t line = place.line();
  mix(std::string_view(reinterpret_cast<const char*>(&line), sizeof line));
  // Four digits, a colon, four digits and the terminating null fill the ten bytes: 0x12345678
  // becomes "1234:5678".
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFF));
  return text;
}

Console::Console(KeySource& keys, std::vector<Presentation*> presentations, ConsoleOptions options)
    : keys_(keys), presentations_(std::move(presentations)), options_(options) {}

// Runs before an operation's own range check, so the size of a bad value picks the message: colour
// 40000 is an "Overflow", colour 300 an "Illegal function call".
void Console::CheckInt16(long value, const Place& place) {
  if (!InRange(value, -32768, 32767)) FatalError(kOverflow, place);
}

void Console::SetScreenMode(Arg mode, Arg colour_switch, Arg active_page, Arg visible_page) {
  // Taken here and not from the caller, so every fault of this operation is reported at the same
  // address, whichever screen called it.
  const Place here = Place::current();
  if (!mode && !colour_switch && !active_page && !visible_page)
    FatalError(kIllegalFunctionCall, here);
  for (const Arg& value : {mode, colour_switch, active_page, visible_page}) {
    if (value) CheckInt16(*value, here);
  }
  const int new_mode = mode.value_or(screen_.mode());
  const int new_switch = colour_switch.value_or(0);
  const int new_active = active_page.value_or(screen_.active_page());
  // A visible page left out follows the active page if that is given, and otherwise stays as it
  // is.
  const int new_visible = visible_page  ? *visible_page
                          : active_page ? *active_page
                                        : screen_.visible_page();
  // A call that changes nothing returns before SelectGraphics and leaves the screen alone.
  if (new_mode == screen_.mode() && new_switch == screen_.colour_switch() &&
      new_active == screen_.active_page() && new_visible == screen_.visible_page()) {
    return;
  }
  if (!InRange(new_active, 0, 1) || !InRange(new_visible, 0, 1))
    FatalError(kIllegalFunctionCall, here);
  // Mode 9 is the only graphics screen this console has.
  if (new_mode != 9) FatalError(kIllegalFunctionCall, here);
  screen_.SelectGraphics(new_active, new_visible);
}

void Console::SetPaletteEntry(int attribute, long colour) {
  const Place here = Place::current();
  CheckInt16(attribute, here);
  if (!InRange(colour, INT32_MIN, INT32_MAX)) FatalError(kOverflow, here);
  // -1 leaves the entry as it is. This comes before the range check, so the attribute then only
  // has to fit 16 bits.
  if (colour == -1) return;
  if (!InRange(attribute, 0, 15) || !InRange(colour, 0, 63)) FatalError(kIllegalFunctionCall, here);
  screen_.SetPaletteEntry(attribute, static_cast<int>(colour));
}

void Console::SetColors(Arg foreground, Arg background) {
  const Place here = Place::current();
  if (foreground) CheckInt16(*foreground, here);
  if (background) CheckInt16(*background, here);
  if (foreground && !InRange(*foreground, 0, 15)) FatalError(kIllegalFunctionCall, here);
  if (background && !InRange(*background, 0, 63)) FatalError(kIllegalFunctionCall, here);
  // Both arguments are checked before either is applied, so a refused call changes nothing. The
  // background is palette entry 0, hence its range of 0 to 63 against 15 for the foreground.
  if (background) screen_.SetPaletteEntry(0, *background);
  if (foreground) screen_.SetForeground(*foreground);
}

void Console::ClearScreen() {
  if (!screen_.graphics()) {
    for (Presentation* presentation : presentations_) presentation->ShowTextDisplay();
    return;
  }
  screen_.Clear();
}

void Console::DrawBox(int x1, int y1, int x2, int y2) {
  const Place here = Place::current();
  for (int value : {x1, y1, x2, y2}) CheckInt16(value, here);
  screen_.DrawBox(x1, y1, x2, y2);
}

void Console::DrawCircle(int cx, int cy, Single radius) {
  const Place here = Place::current();
  CheckInt16(cx, here);
  CheckInt16(cy, here);
  // Must come first: every comparison with a NaN is false, so it would pass both range checks and
  // reach the conversion to int, which is undefined for it.
  if (std::isnan(radius)) FatalError(kIllegalFunctionCall, here);
  const Single rounded = std::rint(radius);  // a half to the even neighbour, inline: no libm
  // The range is checked after rounding, so -0.5 counts as 0 and is accepted.
  if (rounded < 0) FatalError(kIllegalFunctionCall, here);
  if (rounded > 32767) FatalError(kOverflow, here);
  screen_.DrawCircle(cx, cy, static_cast<int>(rounded));
}

void Console::MoveCursor(int row, int column) {
  const Place here = Place::current();
  CheckInt16(row, here);
  CheckInt16(column, here);
  // The last row can be reached only while the key labels are off.
  if (!InRange(row, 1, kRows) || !InRange(column, 1, kColumns) ||
      (row == kRows && screen_.key_labels())) {
    FatalError(kIllegalFunctionCall, here);
  }
  screen_.MoveCursor(row, column);
}

void Console::PrintText(std::string_view text, Ending ending) {
  const int column = screen_.column();
  // A text that does not fit in the rest of the line starts whole on the next one. At column 1 it
  // is written where it is, however long.
  if (column != 1 && static_cast<long>(text.size()) > kPendingColumn - column) screen_.NewLine();
  // Codes none of which is acted on, within the line, as a page drawn before wrote them: no code
  // to look at one by one.
  const bool written = !text.empty() && screen_.FollowsPrintable(text);
  for (std::size_t at = 0; !written && at < text.size(); ++at) {
    switch (const auto code = static_cast<unsigned char>(text[at]); code) {
      case 7:
        Bell();
        break;
      case 9:
        WriteBlanksToStop(kTabWidth);
        break;
      case 10:
      // Each of the two codes starts a line, so a carriage return followed by a line feed gives
      // two.
      case 13:
        screen_.NewLine();
        break;
      case 11:
        screen_.MoveCursor(1, 1);
        break;
      case 12:
        screen_.Clear();
        break;
      case 28:
        // The four cursor codes stop at the edge instead of wrapping, and moving down stops one
        // row above the last.
        if (screen_.column() < kColumns) screen_.MoveCursor(screen_.row(), screen_.column() + 1);
        break;
      case 29:
        if (screen_.column() > 1)
          screen_.MoveCursor(screen_.row(), std::min(screen_.column() - 1, kColumns));
        break;
      case 30:
        if (screen_.row() > 1) screen_.MoveCursor(screen_.row() - 1, screen_.column());
        break;
      case 31:
        if (screen_.row() < kRows - 1) screen_.MoveCursor(screen_.row() + 1, screen_.column());
        break;
      default:
        // WriteGlyphRun returns how many characters it took, and the loop adds one itself: after a
        // run of 5 from index 0, at is 4 and then 5. The count must be at least 1, or the loop
        // would not move on.
        at += WriteGlyphRun(text.substr(at)) - 1;
    }
  }
  switch (ending) {
    case Ending::NewLine:
      screen_.NewLine();
      break;
    case Ending::Stay:
      break;
    case Ending::Comma:
      if (screen_.column() >= kLastZoneStart) {
        screen_.NewLine();
      } else {
        WriteBlanksToStop(kZoneWidth);
      }
      break;
  }
}

void Console::WriteBlanksToStop(int width) {
  // At least one blank; from the pending column, the first blank starts a new line.
  const int column = screen_.column() == kPendingColumn ? 1 : screen_.column();
  static constexpr std::string_view kBlanks = "                ";
  static_assert(kBlanks.size() >= kZoneWidth && kBlanks.size() >= kTabWidth);
  // From column 20 with a width of 14, (20 - 1) % 14 is 5, so 9 blanks lead to column 29. At a
  // stop, such as column 15, a full 14 are written.
  screen_.WriteText(kBlanks.substr(0, static_cast<std::size_t>(width - (column - 1) % width)));
}

void Console::PrintNumber(Single value) {
  const Text text = FormatNumber(value);
  const int column = screen_.column();
  // As with texts, a number is never split over two lines unless it starts at column 1.
  if (column > 1 && static_cast<int>(text.size()) > kPendingColumn - column) screen_.NewLine();
  screen_.WriteText(text);
}

// An overflow ends the program at the caller's place, while a result too small for Single silently
// becomes a subnormal or zero.
Single Console::StoreSingle(Extended x, Place place) {
  const std::optional<Single> stored = RoundToSingle(x);
  if (!stored) FatalError(kOverflow, place);
  return *stored;
}

Extended Console::CheckedDivide(Extended dividend, Extended divisor, Place place) {
  // The division requires a non-zero divisor, and FatalError does not return, so the next line is
  // reached only with one.
  if (const auto fault = DivisionFault(dividend, divisor)) FatalError(*fault, place);
  return dividend / divisor;
}

// Goes straight to the screen, without PrintText's move to a new line for a long text or its
// handling of control codes.
void Console::WriteTeletype(std::string_view text) {
  screen_.WriteText(text);
}

void Console::FatalError(std::string_view message, Place place) {
  FatalErrorAt(message, FailureAddress(place));
}

// Writes, for example, "Overflow in module KRYVON2A at address 1234:5678" on a line of its own and
// ends the program. It never returns, and callers rely on that.
void Console::FatalErrorAt(std::string_view message, std::string_view address) {
  screen_.NewLine();
  WriteTeletype(message);
  WriteTeletype(" in ");
  WriteTeletype("module ");
  WriteTeletype(kModuleName);
  WriteTeletype(" at address ");
  WriteTeletype(address);
  screen_.NewLine();
  EndAfterReport();
}

Text Console::EditLine() {
  LineEditor editor(LineEditor::Ports{screen_, keys_, mark_, [this] { Bell(); },
                                      [this](WaitPoint point) { ShowAll(point); }});
  LineEditor::Result entry = editor.Run();
  // Must copy before the return below moves the line out of the entry.
  last_line_ = entry.line;
  switch (entry.end) {
    case LineEditor::End::Line:
      return std::move(entry.line);
    case LineEditor::End::Break:
      // Cannot fall into the next case, because Break ends in a throw; the same holds for
      // FatalErrorAt below.
      Break();
    case LineEditor::End::EndOfInput:
      FatalErrorAt(kInputPastEnd, kInputEndAddress);
    // Quitting ends the program without a report.
    case LineEditor::End::Quit:
      break;
  }
  EndProgram();
}

// A parse of a prompted entry either accepts the line or rejects it, with a reason or with "Redo
// from start" alone.
struct Console::ParseOutcome {
  bool accepted = false;
  std::string_view reason;  // empty: "Redo from start" alone
};

// The prompt, "? ", the line editor, the entry form, the parse, and the retry until it accepts.
template <typename Parse>
void Console::PromptedEntry(std::string_view prompt, EntryForm form, Parse parse) {
  // Left only by an accepted entry or by an exception from EditLine.
  for (;;) {
    WriteTeletype(prompt);
    WriteTeletype("? ");
    const Text line = EditLine();
    if (form == EntryForm::NewLine) screen_.NewLine();
    const ParseOutcome outcome = parse(line);
    if (outcome.accepted) return;
    // The reason gets a line of its own above "Redo from start", and then the prompt is written
    // again.
    if (!outcome.reason.empty()) {
      screen_.NewLine();
      WriteTeletype(outcome.reason);
    }
    screen_.NewLine();
    WriteTeletype("Redo from start");
    screen_.NewLine();
  }
}

void Console::InputText(std::string_view prompt, EntryForm form, Text& target) {
  PromptedEntry(prompt, form, [&target](const Text& line) {
    std::optional<Text> answer = ParseTextAnswer(line);
    // An outcome with no reason asks again; the target keeps its old text until an answer is
    // accepted.
    if (!answer) return ParseOutcome{};
    target = std::move(*answer);
    return ParseOutcome{true, {}};
  });
}

void Console::InputNumber(std::string_view prompt, EntryForm form, Single& target) {
  PromptedEntry(prompt, form, [&target](const Text& line) {
    const NumberParse number = ParseNumber(line);
    switch (number.status) {
      case NumberParseStatus::Value:
        target = number.value;
        return ParseOutcome{true, {}};
      case NumberParseStatus::Overflow:
        // A number typed too large only asks again, unlike an overflow in a calculation, which
        // ends the program.
        return ParseOutcome{false, kOverflow};
      case NumberParseStatus::TypeMismatch:
        return ParseOutcome{false, "Type mismatch"};
      case NumberParseStatus::Redo:
        break;
    }
    return ParseOutcome{};
  });
}

void Console::Break() {
  DiscardWaitingKeys();
  WriteTeletype("*Break*");
  EndAfterReport();
}

void Console::EndAfterReport() {
  // Only an interactive run holds the report for a key; otherwise the program ends at once.
  if (options_.interactive) {
    screen_.NewLine();
    WriteTeletype(kPauseText);
    WaitForAnyKey();
    screen_.NewLine();
  }
  EndProgram();
}

bool Console::DiscardWaitingKeys() {
  while (keys_.KeyWaiting()) {
    const KeyKind kind = keys_.ReadKey().kind;
    // False means that no further key can be expected, so the caller must not wait for one.
    if (kind == KeyKind::EndOfInput || kind == KeyKind::Quit) return false;
  }
  return true;
}

void Console::WaitForAnyKey() {
  // The report is shown first and held for a pause. Keys typed before or during it are then thrown
  // away, so that one meant for the program does not dismiss the report unread.
  ShowAll(WaitPoint::ReportKey);
  keys_.Pause(options_.report_pause_ms);
  if (!DiscardWaitingKeys()) return;
  ShowAll(WaitPoint::Key);
  keys_.ReadKey();
}

void Console::EndProgram() {
  if (screen_.graphics() && !ending_) {
    // Set before the picture is shown, so that the leaving frame is handed out at most once even
    // if EndProgram is entered again.
    ending_ = true;
    ShowAll(WaitPoint::Leaving);
  }
  // Unwinds through whatever screen is running to Calculator::Run, which catches it.
  throw ProgramEnd{};
}

void Console::ShowStartupDisplay() {
  for (Presentation* presentation : presentations_) presentation->ShowTextDisplay();
}

void Console::ShowAll(WaitPoint point) {
  if (presentations_.empty()) return;
  // All presentations get the same view, and the frame is ended only after the last of them has
  // shown it.
  const FrameView frame = screen_.View(mark_);
  for (Presentation* presentation : presentations_) presentation->Show(frame, point);
  screen_.EndFrame();
}

void Console::Bell() {
  // Counted even when there is no presentation to sound it.
  ++bells_;
  for (Presentation* presentation : presentations_) presentation->Bell();
}

}  // namespace kryvon
