// SPDX-License-Identifier: MIT
// The web page's key presses, named as the browser names them, and its text input become the
// editor's keys.
#include "platform/web/dom_keymap.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "console/key.h"
#include "tests/support/key_print.h"

namespace kryvon {
namespace {

struct PressCase {
  const char* name;  // KeyboardEvent.key
  int modifiers;
  std::optional<Key> key;
};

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
  EXPECT_EQ(KeyFromDomKey(c.name, c.modifiers), c.key);
}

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

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeyPressTest,
    ::testing::Values(PressCase{"F1", kNone, Key::Of(KeyKind::Function, 1)},
                      PressCase{"F12", kNone, Key::Of(KeyKind::Function, 12)},
                      PressCase{"F10", kShift, Key::Of(KeyKind::ModifiedFunction, 10)},
                      PressCase{"F3", kAlt, Key::Of(KeyKind::ModifiedFunction, 3)},
                      PressCase{"F13", kNone, std::nullopt}, PressCase{"F", kNone, std::nullopt}));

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

INSTANTIATE_TEST_SUITE_P(CharactersComeAsText, KeyPressTest,
                         ::testing::Values(PressCase{"a", kNone, std::nullopt},
                                           PressCase{"7", kNone, std::nullopt},
                                           PressCase{"E", kShift, std::nullopt},
                                           PressCase{" ", kNone, std::nullopt},
                                           PressCase{"é", kNone, std::nullopt}));

struct TextCase {
  char32_t character;
  std::optional<Key> key;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned>(c.character);
}

class TextCharacterTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCharacterTest, GivesItsCodePage437Character) {
  EXPECT_EQ(KeyFromTextCharacter(GetParam().character), GetParam().key);
}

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
