// SPDX-License-Identifier: MIT
// The web page's key presses, named as the browser names them, and its text input become the
// editor's keys.
#include "platform/web/dom_keymap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "tests/support/key_print.h"

namespace kryvon {
namespace {

// Checks the two translations that turn a web page's input into editor keys: KeyFromDomKey takes a
// key press as a name and modifier bits, KeyFromTextCharacter takes one typed or pasted character.
// Hand-picked presses and characters run through two parameterised tests. A third test walks the
// whole table given by DomKeyRows and compares it, and the presses of each row, with a list
// written out separately in BrowserKeys. The two translations divide the work: a plain printing
// character gives no key as a press and its key as text.
struct PressCase {
  const char* name;  // KeyboardEvent.key
  // The kDom bits combined with |, or 0 for a press without modifiers.
  int modifiers;
  // Empty where the press must give no editor key, which is a result to check and not a case to
  // skip.
  std::optional<Key> key;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PressCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PressCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" modifiers " << c.modifiers;
}

constexpr int kNone = 0;
constexpr int kShift = kDomShift;
constexpr int kCtrl = kDomCtrl;
constexpr int kAlt = kDomAlt;

class KeyPressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(KeyPressTest, GivesItsKey) {
  const PressCase& c = GetParam();
  // Two optionals are equal when both are empty or both hold equal keys, so a case that expects
  // nothing fails as soon as a key comes back.
  EXPECT_EQ(KeyFromDomKey(c.name, c.modifiers), c.key);
}

// Shift beside Ctrl changes nothing for an arrow: ArrowRight with both gives CtrlRight. Where Ctrl
// has no key of its own, as with ArrowDown and Tab, the press gives nothing and does not fall back
// to the plain key. Pressing a modifier by itself arrives under its own name, "Shift" or
// "Control", and must give nothing too.
INSTANTIATE_TEST_SUITE_P(
    EditingKeys, KeyPressTest,
    ::testing::Values(PressCase{"Enter", kNone, Key::Of(KeyKind::Enter)},
                      PressCase{"Enter", kCtrl, Key::Of(KeyKind::CtrlJ)},
                      PressCase{"Backspace", kNone, Key::Of(KeyKind::Backspace)},
                      PressCase{"Escape", kNone, Key::Of(KeyKind::Escape)},
                      PressCase{"Delete", kNone, Key::Of(KeyKind::Delete)},
                      PressCase{"Insert", kNone, Key::Of(KeyKind::Insert)},
                      PressCase{"ArrowLeft", kNone, Key::Of(KeyKind::Left)},
                      PressCase{"ArrowLeft", kCtrl, Key::Of(KeyKind::CtrlLeft)},
                      PressCase{"ArrowRight", kCtrl | kShift, Key::Of(KeyKind::CtrlRight)},
                      PressCase{"Home", kNone, Key::Of(KeyKind::Home)},
                      PressCase{"Home", kCtrl, Key::Of(KeyKind::CtrlHome)},
                      PressCase{"End", kCtrl, Key::Of(KeyKind::CtrlEnd)},
                      PressCase{"ArrowUp", kNone, Key::Of(KeyKind::Up)},
                      PressCase{"ArrowDown", kCtrl, std::nullopt},
                      PressCase{"PageDown", kCtrl, Key::Of(KeyKind::CtrlPageDown)},
                      PressCase{"Tab", kNone, Key::Of(KeyKind::Tab)},
                      PressCase{"Tab", kShift, Key::Of(KeyKind::ShiftTab)},
                      PressCase{"Tab", kCtrl, std::nullopt},
                      PressCase{"Pause", kCtrl, Key::Of(KeyKind::Break)},
                      PressCase{"Cancel", kCtrl, Key::Of(KeyKind::Break)},
                      PressCase{"PrintScreen", kCtrl, Key::Of(KeyKind::CtrlPrintScreen)},
                      PressCase{"Shift", kShift, std::nullopt},
                      PressCase{"Control", kCtrl, std::nullopt}));

// The number in the name becomes the key's code, and a modifier changes the kind but keeps the
// number: F10 with Shift is ModifiedFunction 10. "F13" lies just past the last function key, and
// "F" has the prefix without a number.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeyPressTest,
    ::testing::Values(PressCase{"F1", kNone, Key::Of(KeyKind::Function, 1)},
                      PressCase{"F12", kNone, Key::Of(KeyKind::Function, 12)},
                      PressCase{"F10", kShift, Key::Of(KeyKind::ModifiedFunction, 10)},
                      PressCase{"F3", kAlt, Key::Of(KeyKind::ModifiedFunction, 3)},
                      PressCase{"F13", kNone, std::nullopt}, PressCase{"F", kNone, std::nullopt}));

// Ctrl with a letter gives the letter's place in the alphabet, 1 for "a" and 26 for "z", unless
// that control code has a named key: "h" would be 8 and gives Backspace, "m" would be 13 and gives
// Enter. Shift does not matter to letters, so "C" gives Break as "c" does, and Alt with "X"
// carries a lower-case 'x'. Ctrl and Alt together give nothing for "x".
INSTANTIATE_TEST_SUITE_P(
    CtrlAndAlt, KeyPressTest,
    ::testing::Values(PressCase{"c", kCtrl, Key::Of(KeyKind::Break)},
                      PressCase{"C", kCtrl | kShift, Key::Of(KeyKind::Break)},
                      PressCase{"t", kCtrl, Key::Of(KeyKind::CtrlT)},
                      PressCase{"h", kCtrl, Key::Of(KeyKind::Backspace)},
                      PressCase{"m", kCtrl, Key::Of(KeyKind::Enter)},
                      PressCase{"a", kCtrl, Key::Char(1)}, PressCase{"z", kCtrl, Key::Char(26)},
                      PressCase{"]", kCtrl, Key::Of(KeyKind::Left)},
                      PressCase{"\\", kCtrl, Key::Of(KeyKind::Right)},
                      PressCase{"[", kCtrl, Key::Of(KeyKind::Escape)},
                      PressCase{"2", kCtrl, Key::Of(KeyKind::Ctrl2)},
                      PressCase{"^", kCtrl | kShift, Key::Of(KeyKind::CtrlCaret)},
                      PressCase{"_", kCtrl | kShift, Key::Of(KeyKind::CtrlUnderscore)},
                      PressCase{"x", kAlt, Key::Of(KeyKind::Alt, 'x')},
                      PressCase{"X", kAlt | kShift, Key::Of(KeyKind::Alt, 'x')},
                      PressCase{"=", kAlt, Key::Of(KeyKind::Alt, '=')},
                      PressCase{",", kAlt, std::nullopt},
                      PressCase{"x", kCtrl | kAlt, std::nullopt},
                      // AltGr (often reported with Ctrl and Alt) types characters: text input.
                      PressCase{"@", kCtrl | kAlt | kDomAltGraph, std::nullopt},
                      PressCase{"Enter", kCtrl | kAlt | kDomAltGraph, Key::Of(KeyKind::Enter)}));

// Shift alone does not turn a character into a key press. The "é" case has a name of more than one
// byte in UTF-8, so a character cannot be recognised by a name length of one.
INSTANTIATE_TEST_SUITE_P(CharactersComeAsText, KeyPressTest,
                         ::testing::Values(PressCase{"a", kNone, std::nullopt},
                                           PressCase{"7", kNone, std::nullopt},
                                           PressCase{"E", kShift, std::nullopt},
                                           PressCase{" ", kNone, std::nullopt},
                                           PressCase{"é", kNone, std::nullopt}));

// The keys of their own that a browser names (the UI Events key values), as the editor's key
// table names them: alone and with Ctrl (nothing: the press is no key; the Ctrl symbols are the
// control codes they type).
struct BrowserKey {
  // The names come from string literals, so the views stay valid after the list is returned.
  std::string_view name;
  std::optional<Key> alone;
  std::optional<Key> with_ctrl;
};

std::vector<BrowserKey> BrowserKeys() {
  using enum KeyKind;
  // Code 0 serves the keys that need no number; the function keys pass theirs.
  const auto k = [](KeyKind kind, std::uint8_t code = 0) { return Key::Of(kind, code); };
  // Names such as "2" and "@", "6" and "^", or "-" and "_" are one key without and with Shift on a
  // US keyboard. The browser reports the shifted name, so both names need an entry with the same
  // Ctrl key.
  std::vector<BrowserKey> keys = {
      {"Enter", k(Enter), k(CtrlJ)},        {"Backspace", k(Backspace), k(Backspace)},
      {"Escape", k(Escape), k(Escape)},     {"Tab", k(Tab), std::nullopt},
      {"ArrowLeft", k(Left), k(CtrlLeft)},  {"ArrowRight", k(Right), k(CtrlRight)},
      {"Home", k(Home), k(CtrlHome)},       {"End", k(End), k(CtrlEnd)},
      {"PageUp", k(PageUp), k(CtrlPageUp)}, {"PageDown", k(PageDown), k(CtrlPageDown)},
      {"ArrowUp", k(Up), std::nullopt},     {"ArrowDown", k(Down), std::nullopt},
      {"Insert", k(Insert), std::nullopt},  {"Delete", k(Delete), std::nullopt},
      {"Pause", std::nullopt, k(Break)},  // Ctrl-Break
      {"Cancel", k(Break), k(Break)},       {"PrintScreen", std::nullopt, k(CtrlPrintScreen)},
      {"[", std::nullopt, KeyFromByte(27)}, {"\\", std::nullopt, KeyFromByte(28)},
      {"]", std::nullopt, KeyFromByte(29)}, {"2", std::nullopt, k(Ctrl2)},
      {"@", std::nullopt, k(Ctrl2)},        {"6", std::nullopt, KeyFromByte(30)},
      {"^", std::nullopt, KeyFromByte(30)}, {"-", std::nullopt, KeyFromByte(31)},
      {"_", std::nullopt, KeyFromByte(31)}, {" ", std::nullopt, Key::Char(' ')},
  };
  static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
  for (std::uint8_t number = 1; number <= 12; ++number) {
    // The array counts from 0 and the keys from 1: number 12 takes "F12" from slot 11.
    keys.push_back({kFunctionKeys[number - 1], k(Function, number), k(ModifiedFunction, number)});
  }
  return keys;
}

// Each row of the page's keymap is a key the browser names, and a press of it gives the row's
// keys: alone, with Ctrl, and with the modifiers that do not count.
TEST(DomKeymap, EveryRowIsABrowserKeyAndItsPressesGiveTheRowsKeys) {
  using enum KeyKind;
  const std::vector<BrowserKey> browser_keys = BrowserKeys();
  const auto rows = DomKeyRows();
  // The loop below starts from the rows, so a browser key that lacks a row can show up only in
  // this count.
  EXPECT_EQ(rows.size(), browser_keys.size()) << "every key of its own has a row";
  // A row marks "no key" with the kind Other, while the expected list uses an empty optional. This
  // brings the row's form to the list's so that the two can be compared.
  auto key_or_nothing = [](Key key) -> std::optional<Key> {
    if (key.kind == Other) return std::nullopt;
    return key;
  };
  for (const KeyRow<std::string_view>& row : rows) {
    const std::string name(row.code);
    const auto browser =
        std::find_if(browser_keys.begin(), browser_keys.end(),
                     [&row](const BrowserKey& key) { return key.name == row.code; });
    // ASSERT leaves the test here, because the checks below read through the iterator and must not
    // do so at end().
    ASSERT_NE(browser, browser_keys.end()) << name << " is no key the browser names";
    // The row's contents are checked before the presses, so a failure tells a wrong table entry
    // from a wrong lookup.
    EXPECT_EQ(key_or_nothing(row.plain), browser->alone) << name;
    EXPECT_EQ(key_or_nothing(row.with_ctrl), browser->with_ctrl) << name;

    EXPECT_EQ(KeyFromDomKey(row.code, kNone), browser->alone) << name;
    EXPECT_EQ(KeyFromDomKey(row.code, kCtrl), browser->with_ctrl) << name << " with Ctrl";
    // The Ctrl entry also serves as the expected key for Shift and Alt: F3 gives ModifiedFunction
    // 3 with each of the three, and Function 3 with AltGr alone.
    if (row.plain.kind == Function) {
      // Any modifier makes a function key a modified one; AltGr does not count.
      EXPECT_EQ(KeyFromDomKey(row.code, kShift), browser->with_ctrl) << name << " with Shift";
      EXPECT_EQ(KeyFromDomKey(row.code, kAlt), browser->with_ctrl) << name << " with Alt";
      EXPECT_EQ(KeyFromDomKey(row.code, kDomAltGraph), browser->alone) << name << " with AltGr";
    } else {
      // AltGr (reported with Ctrl and Alt) takes their place, so AltGr characters can be typed.
      // Alt goes with a digit or "-" only.
      EXPECT_EQ(KeyFromDomKey(row.code, kCtrl | kAlt | kDomAltGraph), browser->alone)
          << name << " with AltGr";
      // A longer name such as "Home" becomes '\0', which is neither a digit nor "-", so nothing is
      // expected for it with Alt.
      const char c = name.size() == 1 ? name[0] : '\0';
      // Among the rows this holds for "2", "6" and "-": Alt with "2" expects the kind Alt with the
      // code '2'. "[" and the other symbols expect nothing.
      const bool alt_character = (c >= '0' && c <= '9') || c == '-';
      const std::optional<Key> with_alt =
          alt_character ? std::optional<Key>(Key::Of(Alt, static_cast<std::uint8_t>(c)))
                        : std::nullopt;
      EXPECT_EQ(KeyFromDomKey(row.code, kAlt), with_alt) << name << " with Alt";
      // Tab is the one row with a separate Shift key. The others expect what they give alone,
      // which is nothing for a symbol such as "_".
      const std::optional<Key> shifted = name == "Tab" ? Key::Of(ShiftTab) : browser->alone;
      EXPECT_EQ(KeyFromDomKey(row.code, kShift), shifted) << name << " with Shift";
    }
  }
}

struct TextCase {
  char32_t character;
  // Empty for a character that must enter nothing.
  std::optional<Key> key;
};

// The cast is needed because C++20 deletes the output of char32_t to a narrow stream.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned>(c.character);
}

class TextCharacterTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCharacterTest, GivesItsCodePage437Character) {
  EXPECT_EQ(KeyFromTextCharacter(GetParam().character), GetParam().key);
}

// The expected codes are those of code page 437, which match Unicode for ASCII but not beyond: é
// is U+00E9 and gives 0x82, ½ is U+00BD and gives 0xAB. € has no code there. ♪ is the picture of
// code 13, so accepting it would enter a carriage return.
INSTANTIATE_TEST_SUITE_P(
    Text, TextCharacterTest,
    ::testing::Values(TextCase{U'7', Key::Char('7')}, TextCase{U'E', Key::Char('E')},
                      TextCase{U' ', Key::Char(' ')}, TextCase{U'~', Key::Char('~')},
                      TextCase{U'é', Key::Char(0x82)}, TextCase{U'½', Key::Char(0xAB)},
                      TextCase{U'█', Key::Char(219)},
                      // A paste's line breaks and tabs never end or change an entry.
                      TextCase{U'\n', std::nullopt}, TextCase{U'\r', std::nullopt},
                      TextCase{U'\t', std::nullopt}, TextCase{U'\x7F', std::nullopt},
                      TextCase{U'\x85', std::nullopt}, TextCase{U'€', std::nullopt},
                      // The pictures of control codes would enter those codes (12 clears the
                      // screen when the answer is printed).
                      TextCase{U'♪', std::nullopt}, TextCase{U'♀', std::nullopt},
                      TextCase{U'○', std::nullopt}, TextCase{U'☺', std::nullopt}));

}  // namespace
}  // namespace kryvon
