// SPDX-License-Identifier: MIT
// The line editor and prompted entry, driven by scripted keys and read back from the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "tests/support/screen_reader.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

using testing::ReadCell;
using testing::ReadText;
using testing::RowText;

// Each test queues keys, runs one console entry or failure to its end, and then checks the answer,
// the bell count, the cursor and the text read back from the active page's pixels. The keys must
// be queued first, because the entry call returns or throws only when it has used them. A pause
// mark in the queue makes the editor wait: characters with no mark between them are waiting
// together and are entered as a group, while marks around a key make it act alone. The interactive
// fixture also uses a mark to separate early keys from a fresh one.
constexpr Key K(KeyKind kind) {
  return Key::Of(kind);
}

// Remembers what the cursor cell showed each time the console waited for a key.
class MarkRecorder : public Presentation {
 public:
  // A frame with a hidden mark adds nothing, so marks lists only the waits at which the cursor
  // showed. Only the mark's own row is unpacked, as no other cell is read. A cell that cannot be
  // read as a character is recorded as 0, which no test expects.
  void Show(const FrameView& frame, WaitPoint point) override {
    if (point == WaitPoint::EntryStart) ++entries;
    const CursorMark& mark = frame.mark();
    if (!mark.shown) return;
    Page picture{};
    frame.Unpack(mark.row, mark.row, picture);
    const auto cell = ReadCell(picture, mark.row, mark.column);
    marks.push_back(cell ? cell->code : 0);
  }
  std::vector<std::uint8_t> marks;
  // Counts each time a line is asked for, so a rejected line followed by a good one makes 2.
  int entries = 0;
};

class EditorTest : public ::testing::Test {
 protected:
  // The prompt starts in row 5, column 10. "Name? " takes columns 10 to 15, so the field starts in
  // column 16, the column the tests below read from.
  EditorTest() {
    console_.SetScreenMode(9, 1, 1);
    console_.MoveCursor(5, 10);
  }
  const Page& page() const { return console_.screen().active(); }
  // The answer starts as "untouched", so an entry that returned without storing its line would
  // fail the comparison. An entry that ends the program throws ProgramEnd and returns nothing.
  Text Enter(std::string_view prompt = "Name", EntryForm form = EntryForm::SameLine) {
    Text answer = "untouched";
    console_.InputText(prompt, form, answer);
    return answer;
  }
  // Control bytes stand for keys: "\r" is Enter, "\t" is Tab, "\x03" is the break and "\x14" is
  // Ctrl-T.
  void Type(std::string_view bytes) { keys.AddBytes(bytes); }

  // The keys and the recorder are declared before the console that is built on them, so they exist
  // when it is constructed and outlive it on destruction.
  testing::ScriptedKeys keys;
  MarkRecorder recorder;
  Console console_{keys, {&recorder}, ConsoleOptions{.interactive = false, .report_pause_ms = 500}};
};

TEST_F(EditorTest, TypedLineIsEchoedAfterThePromptAndTaken) {
  Type("hello\r");
  EXPECT_EQ(Enter(), "hello");
  EXPECT_EQ(RowText(page(), 5), std::string(9, ' ') + "Name? hello");
  EXPECT_EQ(console_.screen().row(), 5) << "same-line entry writes nothing after Enter";
  // The field starts in column 16 and "hello" fills columns 16 to 20.
  EXPECT_EQ(console_.screen().column(), 21);
  EXPECT_EQ(recorder.entries, 1);
}

TEST_F(EditorTest, OverwritingInsideAFullLineIsAccepted) {
  Type(std::string(kMaxLineLength, 'a'));
  keys.Add(K(KeyKind::Home));
  Type("xy\r");
  EXPECT_EQ(Enter(), "xy" + std::string(kMaxLineLength - 2, 'a'));
  EXPECT_EQ(console_.bells(), 0) << "an overwrite keeps the length: nothing is refused";
}

struct EditCase {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters and
  // digits.
  const char* name;
  std::vector<Key> keys;  // after the line "abc def" has been typed
  const char* answer;
  int bells;
};

// GoogleTest finds this overload by the argument's type and prints the name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EditKeyTest : public EditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeyTest, EditsTheLineAsTheKeyDoes) {
  const EditCase& c = GetParam();
  Type("abc def");
  keys.AddPauseMark();
  for (Key key : c.keys) {
    keys.Add(key);
    keys.AddPauseMark();  // one key at a time, as typed
  }
  Type("\r");
  // The screen check below pads this to 12 cells, enough for the longest answer, the 11 characters
  // of "abc d   Xef". "abc de" is compared with six blanks after it, so an "f" left on the screen
  // would fail.
  const std::string expected = c.answer;
  EXPECT_EQ(Enter(), expected);
  EXPECT_EQ(console_.bells(), c.bells);
  // The screen shows the edit line, and nothing of the longer line it was before.
  EXPECT_EQ(ReadText(page(), 5, 16, 12), (expected + std::string(12, ' ')).substr(0, 12));
}

// A capital stands out in the lower-case line and shows both the cursor's place and the mode:
// typed on the "b", it gives "aXc def" when overwriting and "aXbc def" when inserting.
const Key kX = Key::Char('X');
const Key kHome = K(KeyKind::Home);
const Key kRight = K(KeyKind::Right);

// Tab goes to the next multiple of 8. From index 5 it enters three blanks: overwriting, they cover
// "ef" and run past the end, so X lands at index 8; inserting, they push "ef" along and X goes in
// before it. A typed Ctrl-J clears insert mode, but a piped line feed leaves it on, hence "Xabc
// def". The ten keys of BellKeys sound one bell each.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(
        EditCase{"Backspace", {K(KeyKind::Backspace)}, "abc de", 0},
        EditCase{"BackspaceAtStartDeletesUnderCursor", {kHome, K(KeyKind::Backspace)}, "bc def", 0},
        EditCase{"CtrlH", {KeyFromByte(8), KeyFromByte(8)}, "abc d", 0},
        EditCase{"DelAtStart", {kHome, K(KeyKind::Delete)}, "bc def", 0},
        EditCase{"DelAtEndDoesNothing", {K(KeyKind::Delete)}, "abc def", 0},
        EditCase{"LeftThenOverwrite", {K(KeyKind::Left), kX}, "abc deX", 0},
        EditCase{"LeftAtStartDoesNothing", {kHome, K(KeyKind::Left), kX}, "Xbc def", 0},
        EditCase{"RightAtEndEntersBlank", {kRight, kX}, "abc def X", 0},
        EditCase{"CtrlBackslashIsRight", {kHome, KeyFromByte(28), kX}, "aXc def", 0},
        EditCase{"CtrlBracketIsLeft", {KeyFromByte(29), kX}, "abc deX", 0},
        EditCase{"HomeAndCtrlK", {KeyFromByte(11), kX}, "Xbc def", 0},
        EditCase{"EndAndCtrlN", {kHome, KeyFromByte(14), kX}, "abc defX", 0},
        EditCase{"CtrlLeft", {K(KeyKind::CtrlLeft), kX}, "abc Xef", 0},
        EditCase{"CtrlLeftTwice", {KeyFromByte(2), KeyFromByte(2), kX}, "Xbc def", 0},
        EditCase{"CtrlRight", {kHome, K(KeyKind::CtrlRight), kX}, "abc Xef", 0},
        EditCase{"CtrlRightToTheEnd", {kHome, KeyFromByte(6), KeyFromByte(6), kX}, "abc defX", 0},
        EditCase{"CtrlEnd", {kHome, kRight, K(KeyKind::CtrlEnd)}, "a", 0},
        EditCase{"EscClearsTheLine", {K(KeyKind::Escape), Key::Char('z')}, "z", 0},
        EditCase{"CtrlUClearsTheLine", {KeyFromByte(21)}, "", 0},
        EditCase{"InsertInserts", {kHome, K(KeyKind::Insert), kX, kX}, "XXabc def", 0},
        EditCase{"MoveClearsInsert", {kHome, K(KeyKind::Insert), kRight, kX}, "aXc def", 0},
        EditCase{
            "InsertTwiceIsOverwrite", {kHome, KeyFromByte(18), KeyFromByte(18), kX}, "Xbc def", 0},
        EditCase{"TabOverwritesAtIndex5",
                 {kHome, kRight, kRight, kRight, kRight, kRight, K(KeyKind::Tab), kX},
                 "abc d   X",
                 0},
        EditCase{
            "TabInsertsAtIndex5",
            {kHome, kRight, kRight, kRight, kRight, kRight, K(KeyKind::Insert), KeyFromByte(9), kX},
            "abc d   Xef",
            0},
        EditCase{"CtrlJClearsInsertOnly",
                 {kHome, K(KeyKind::Insert), K(KeyKind::CtrlJ), kX},
                 "Xbc def",
                 0},
        EditCase{"PipedLineFeedDoesNothing",
                 {KeyFromPipedByte(11), KeyFromPipedByte(18), KeyFromPipedByte('\n'), kX},
                 "Xabc def",
                 0},
        EditCase{"FunctionKeysDoNothing",
                 {Key::Of(KeyKind::Function, 1), Key::Of(KeyKind::Function, 12)},
                 "abc def",
                 0},
        EditCase{"BellKeys",
                 {K(KeyKind::Up), K(KeyKind::Down), K(KeyKind::PageUp), K(KeyKind::ShiftTab),
                  KeyFromByte(7), KeyFromByte(12), KeyFromByte(30), KeyFromByte(31),
                  Key::Of(KeyKind::Alt, 'x'), Key::Of(KeyKind::ModifiedFunction, 11)},
                 "abc def",
                 10},
        EditCase{"OtherKeysAreIgnored", {K(KeyKind::Other)}, "abc def", 0},
        EditCase{
            "CtrlLettersEnterTheirCodes", {KeyFromByte(1), KeyFromByte(26)}, "abc def\x01\x1a", 0},
        EditCase{"ZeroByteEnters254", {KeyFromByte(0)}, "abc def\xfe", 0}),
    [](const auto& test) { return test.param.name; });

// The keys without an action, as the editor's key table lists them: each leaves the line, the
// cursor and insert mode as they were (but Ctrl-J, which clears insert mode), and sounds the bell
// or not.
struct IdleKeyCase {
  const char* name;
  Key key;
  int bells;
  const char* answer;  // after Home, Right, Ins, the key, then "X"
};

void PrintTo(const IdleKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class IdleKeyTest : public EditorTest, public ::testing::WithParamInterface<IdleKeyCase> {};

// Home and Right put the cursor on the "b" and Ins turns insert mode on. The X then shows all
// three states at once: a changed line, a moved cursor or a cleared insert mode would each give
// another answer.
TEST_P(IdleKeyTest, LeavesLineCursorAndInsertModeAsTheyWere) {
  const IdleKeyCase& c = GetParam();
  Type("abc def");
  for (Key key : {kHome, kRight, K(KeyKind::Insert), c.key, kX}) {
    keys.AddPauseMark();
    keys.Add(key);
  }
  Type("\r");
  EXPECT_EQ(Enter(), c.answer);
  EXPECT_EQ(console_.bells(), c.bells);
}

// The X went in before the "b". Had the key cleared insert mode, the X would have replaced it, as
// in the CtrlJ row.
constexpr const char* kInsertKept = "aXbc def";

INSTANTIATE_TEST_SUITE_P(
    KeyTable, IdleKeyTest,
    ::testing::Values(IdleKeyCase{"Up", K(KeyKind::Up), 1, kInsertKept},
                      IdleKeyCase{"Down", K(KeyKind::Down), 1, kInsertKept},
                      IdleKeyCase{"CtrlHome", K(KeyKind::CtrlHome), 1, kInsertKept},
                      IdleKeyCase{"CtrlPageDown", K(KeyKind::CtrlPageDown), 1, kInsertKept},
                      IdleKeyCase{"PageUp", K(KeyKind::PageUp), 1, kInsertKept},
                      IdleKeyCase{"PageDown", K(KeyKind::PageDown), 1, kInsertKept},
                      IdleKeyCase{"CtrlPageUp", K(KeyKind::CtrlPageUp), 1, kInsertKept},
                      IdleKeyCase{"ShiftTab", K(KeyKind::ShiftTab), 1, kInsertKept},
                      IdleKeyCase{"CtrlPrintScreen", K(KeyKind::CtrlPrintScreen), 1, kInsertKept},
                      IdleKeyCase{"Ctrl2", K(KeyKind::Ctrl2), 1, kInsertKept},
                      IdleKeyCase{"CtrlG", KeyFromByte(7), 1, kInsertKept},
                      IdleKeyCase{"CtrlL", KeyFromByte(12), 1, kInsertKept},
                      IdleKeyCase{"CtrlCaret", KeyFromByte(30), 1, kInsertKept},
                      IdleKeyCase{"CtrlUnderscore", KeyFromByte(31), 1, kInsertKept},
                      IdleKeyCase{"AltDigit", Key::Of(KeyKind::Alt, '5'), 1, kInsertKept},
                      IdleKeyCase{"ShiftF1", Key::Of(KeyKind::ModifiedFunction, 1), 1, kInsertKept},
                      IdleKeyCase{"F10", Key::Of(KeyKind::Function, 10), 0, kInsertKept},
                      IdleKeyCase{"Other", K(KeyKind::Other), 0, kInsertKept},
                      IdleKeyCase{"CtrlJ", KeyFromByte(10), 0, "aXc def"}),
    [](const auto& test) { return test.param.name; });

TEST_F(EditorTest, EnterInsideTheLineTakesItWholeAndLeavesTheCursorThere) {
  Type("abc def");
  keys.AddPauseMark();
  keys.Add(kHome);
  keys.Add(kRight);
  Type("\r");
  EXPECT_EQ(Enter(), "abc def");
  EXPECT_EQ(console_.screen().column(), 17);  // on the "b"
}

// Codes 219 and 220 are the full block and the lower half block of code page 437. Right at the end
// of the line enters a blank as well as clearing insert mode, so the mark still stands on an empty
// cell at the last wait.
TEST_F(EditorTest, CursorMarkIsAFullBlockOrInInsertModeALowerHalf) {
  Type("ab");
  keys.AddPauseMark();
  keys.Add(K(KeyKind::Insert));
  keys.AddPauseMark();
  keys.Add(kRight);  // back to overwrite
  keys.AddPauseMark();
  Type("\r");
  Enter();
  // Entry start, then each wait, at the end of the line (a blank cell under the mark).
  EXPECT_EQ(recorder.marks, (std::vector<std::uint8_t>{219, 219, 220, 219}));
  EXPECT_EQ(ReadText(page(), 5, 16, 3), "ab ") << "the mark is gone once the entry ends";
}

TEST_F(EditorTest, LineHolds255CharactersAndTheNextSoundsTheBell) {
  const std::string full(255, 'a');
  // The mark after each character keeps it out of a group, so the line fills one by one to exactly
  // 255 and only the "b" is refused.
  for (char ch : full) {
    keys.Add(Key::Char(static_cast<std::uint8_t>(ch)));
    keys.AddPauseMark();
  }
  Type("b\r");
  EXPECT_EQ(Enter(), full);
  EXPECT_EQ(console_.bells(), 1);
}

// From index 252 the next tab stop is 256, which needs four blanks. Three would still fit, but
// none is entered and the length stays 252.
TEST_F(EditorTest, TabThatWouldPass255IsRefusedWhole) {
  Type(std::string(252, 'a'));
  keys.AddPauseMark();
  Type("\t");
  keys.AddPauseMark();
  Type("\r");
  EXPECT_EQ(Enter().size(), 252u);
  EXPECT_EQ(console_.bells(), 1);
}

// The 240 characters are 15 full groups. Sixteen more would make 256, one over the limit, so that
// group is dropped; the seventeenth "b" is a group of its own and brings the line to 241.
TEST_F(EditorTest, WaitingCharactersAreEnteredInGroupsOf16) {
  Type(std::string(240, 'a'));
  keys.AddPauseMark();
  Type(std::string(17, 'b'));  // a group of 16 that does not fit, then one that does
  keys.AddPauseMark();
  Type("\r");
  EXPECT_EQ(Enter(), std::string(240, 'a') + "b");
  EXPECT_EQ(console_.bells(), 1) << "the group is refused with one bell";
}

// There is no pause mark, so all the keys are waiting at once. "abc" must still be entered before
// Home acts, and "XY" after it, to overwrite the first two letters.
TEST_F(EditorTest, GroupEndsAtAnEditingKey) {
  Type("abc");
  keys.Add(kHome);
  Type("XY\r");
  EXPECT_EQ(Enter(), "XYc");
}

// 78 letters, the question mark and the blank fill the 80 columns exactly. The expected row stops
// at the question mark because RowText leaves off the trailing blank.
TEST_F(EditorTest, PromptWhoseBlankEndsInColumn80StartsTheFieldOnTheNextRow) {
  console_.MoveCursor(5, 1);
  Type("hi\r");
  EXPECT_EQ(Enter(std::string(78, 'p')), "hi");
  EXPECT_EQ(RowText(page(), 5), std::string(78, 'p') + "?");
  EXPECT_EQ(RowText(page(), 6), "hi");
}

// An empty prompt still writes "? ", here in columns 70 and 71, so nine characters fit in columns
// 72 to 80. The tenth needs a row below 24: the text moves up one row, taking "above" from 23 to
// 22 and the prompt from 24 to 23.
TEST_F(EditorTest, TypingPastColumn80WrapsAndScrollsFromRow24) {
  console_.MoveCursor(23, 1);
  console_.PrintText("above", Ending::Stay);
  console_.MoveCursor(24, 70);
  Type("123456789ABCDEFGHIJK\r");
  EXPECT_EQ(Enter(""), "123456789ABCDEFGHIJK");
  EXPECT_EQ(RowText(page(), 22), "above");
  EXPECT_EQ(RowText(page(), 23), std::string(69, ' ') + "? 123456789");
  EXPECT_EQ(RowText(page(), 24), "ABCDEFGHIJK");
}

// "? " and 78 characters end in column 80. The cursor moves on at once, before Enter, so the last
// mark is already on the next row.
TEST_F(EditorTest, LineEndingInColumn80PutsTheCursorOnTheNextRow) {
  console_.MoveCursor(5, 1);
  Type(std::string(78, 'x'));
  keys.AddPauseMark();
  Type("\r");
  Enter("");
  EXPECT_EQ(recorder.marks.back(), 219);
  EXPECT_EQ(console_.screen().row(), 6);
  EXPECT_EQ(console_.screen().column(), 1);
}

// The line held columns 16 to 21. After the deletion it ends in column 20, and column 21 must be
// blanked or the old "f" would remain.
TEST_F(EditorTest, DeletingRedrawsTheRestAndBlanksTheOldEnd) {
  Type("abcdef");
  keys.AddPauseMark();
  keys.Add(kHome);
  keys.Add(K(KeyKind::Delete));
  Type("\r");
  EXPECT_EQ(Enter(), "bcdef");
  EXPECT_EQ(ReadText(page(), 5, 16, 7), "bcdef  ");
}

struct RetryCase {
  const char* line;
  EntryForm form;
  std::vector<std::string> rows;  // rows 5 on, from column 1
};

class RetryTest : public EditorTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RejectedLineIsAskedForAgain) {
  const RetryCase& c = GetParam();
  console_.MoveCursor(5, 1);
  Type(c.line);
  // The second line is queued up front, since the retry happens inside the same Enter call.
  Type("\rok\r");
  EXPECT_EQ(Enter("Q", c.form), "ok");
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(RowText(page(), 5 + static_cast<int>(i)), c.rows[i]) << "row " << 5 + i;
  }
  EXPECT_EQ(recorder.entries, 2);
}

// With NewLine the cursor has already gone down a row when the line is rejected, so an empty row
// stands before the message; with SameLine the message comes directly below. Text is rejected for
// a comma outside quotes or for characters after a closing quote.
INSTANTIATE_TEST_SUITE_P(
    Lines, RetryTest,
    ::testing::Values(
        RetryCase{"a,b", EntryForm::SameLine, {"Q? a,b", "Redo from start", "Q? ok"}},
        RetryCase{"a,b", EntryForm::NewLine, {"Q? a,b", "", "Redo from start", "Q? ok", ""}},
        RetryCase{"\"a\"b", EntryForm::SameLine, {"Q? \"a\"b", "Redo from start", "Q? ok"}}));

// 1E39 is beyond the largest single, about 3.4E38. The first two rejected lines get their reason
// on a row of its own before the retry message, but "12abc" gets the retry message alone, so the
// nine rows run from 5 to 13. The target starts at 7, which is never typed, so 2.5 can only come
// from the last line.
TEST_F(EditorTest, NumberEntryWritesTheReasonAndKeepsTheTarget) {
  console_.MoveCursor(5, 1);
  Type("1E39\r5.5%\r12abc\r2.5\r");
  Single value = 7;
  console_.InputNumber("V", EntryForm::SameLine, value);
  EXPECT_EQ(value, 2.5f);
  const std::vector<std::string> rows = {"V? 1E39",  "Overflow",        "Redo from start",
                                         "V? 5.5%",  "Type mismatch",   "Redo from start",
                                         "V? 12abc", "Redo from start", "V? 2.5"};
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(RowText(page(), 5 + static_cast<int>(i)), rows[i]);
}

// The queue runs out with no Enter typed. The comparison takes 42 characters, up to and including
// the blank after the module name.
TEST_F(EditorTest, EndOfInputDuringAnEntryIsAFatalError) {
  Type("ab");
  EXPECT_THROW(Enter(), ProgramEnd);
  EXPECT_EQ(RowText(page(), 6).substr(0, 42), "Input past end of file in module KRYVON2A ");
}

// Unlike the end of input, this end writes no report, so the row below the entry stays empty.
TEST_F(EditorTest, QuitEndsTheProgram) {
  keys.Add(K(KeyKind::Quit));
  EXPECT_THROW(Enter(), ProgramEnd);
  EXPECT_EQ(RowText(page(), 6), "");
}

TEST_F(EditorTest, BreakWritesItsMessageAtTheEndOfTheLine) {
  Type("abc");
  keys.AddPauseMark();
  // Home moves the cursor to the "a", so a message written at the cursor would cover the line
  // instead of following it.
  keys.Add(kHome);
  keys.AddPauseMark();
  Type("\x03zz\r");  // keys after the break are discarded
  EXPECT_THROW(Enter(), ProgramEnd);
  EXPECT_EQ(RowText(page(), 5), std::string(9, ' ') + "Name? abc*Break*");
  EXPECT_EQ(RowText(page(), 6), "");
  EXPECT_TRUE(keys.empty());
}

// The labels stand 8 columns apart: the second starts in column 9 and the tenth in column 73 (9 *
// 8 + 1). The setting outlasts the entry, so Ctrl-T in a second entry turns the line off again.
TEST_F(EditorTest, CtrlTSwitchesTheKeyLabelLine) {
  Type("\x14");
  keys.AddPauseMark();
  Type("a\r");
  Enter();
  EXPECT_EQ(ReadText(page(), 25, 1, 10), "1       2 ");
  EXPECT_EQ(ReadText(page(), 25, 73, 3), "10 ");
  keys.AddBytes("\x14\r");
  Enter();
  EXPECT_EQ(RowText(page(), 25), "");
}

// When keyboard and screen are interactive, the report and the break wait for a fresh key.
class InteractiveEndTest : public ::testing::Test {
 protected:
  InteractiveEndTest() {
    console_.SetScreenMode(9, 1, 1);
    console_.MoveCursor(11, 1);
  }
  const Page& page() const { return console_.screen().active(); }
  testing::ScriptedKeys keys;
  Console console_{keys, {}, ConsoleOptions{.interactive = true, .report_pause_ms = 500}};
};

TEST_F(InteractiveEndTest, FatalReportPausesDiscardsAndWaitsForOneKey) {
  keys.AddBytes("typed early");
  // Keys before the mark are already waiting when the report is written and are discarded. The "k"
  // after it counts as freshly pressed and ends the wait.
  keys.AddPauseMark();
  keys.AddBytes("k");
  // The product, 3E39, is too large for a single, so storing it fails outside any entry. The
  // report starts on row 12, below the cursor's row 11.
  EXPECT_THROW(console_.StoreSingle(Extended(3E38f) * 10.0f), ProgramEnd);
  EXPECT_EQ(RowText(page(), 12).substr(0, 39), "Overflow in module KRYVON2A at address ");
  EXPECT_EQ(RowText(page(), 13), "");
  EXPECT_EQ(RowText(page(), 14), "Hit any key to return to system");
  EXPECT_EQ(console_.screen().row(), 15);
  EXPECT_EQ(keys.paused_ms(), 500);
  EXPECT_TRUE(keys.empty()) << "the early keys were discarded and one fresh key was read";
}

// "ab" reaches the line, the break ends the entry and "xy" is discarded; the "k" answers the
// message. No blank row comes before that message, unlike in the fatal report.
TEST_F(InteractiveEndTest, BreakPausesAndWaitsForOneKey) {
  keys.AddBytes("ab\x03xy");
  keys.AddPauseMark();
  keys.AddBytes("k");
  Text answer;
  EXPECT_THROW(console_.InputText("N", EntryForm::SameLine, answer), ProgramEnd);
  EXPECT_EQ(RowText(page(), 11), "N? ab*Break*");
  EXPECT_EQ(RowText(page(), 12), "Hit any key to return to system");
  EXPECT_EQ(keys.paused_ms(), 500);
  EXPECT_TRUE(keys.empty());
}

// Each call to current() stands at its own place in the source, so the two addresses must differ,
// while the same place gives the same address each time. The form is four upper-case hexadecimal
// digits, a colon and four more.
TEST(FailureAddress, FixedPerPlaceAndWellFormed) {
  const Place first = Place::current();
  const Place second = Place::current();
  EXPECT_EQ(FailureAddress(first), FailureAddress(first));
  EXPECT_NE(FailureAddress(first), FailureAddress(second));
  const Text address = FailureAddress(first);
  ASSERT_EQ(address.size(), 9u);
  EXPECT_EQ(address[4], ':');
  for (char c : address)
    EXPECT_TRUE(c == ':' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << address;
}

}  // namespace
}  // namespace kryvon
