// SPDX-License-Identifier: MIT
#include "console/key.h"

#include <cstddef>
#include <iterator>

namespace kryvon {

// Turns single input bytes into keys and gives key kinds their names. The switch lists the control
// codes with a role of their own, and a byte it does not list becomes a character carrying its own
// code. Piped input goes through the same switch once the line feed is taken out, so typed and
// piped bytes share one mapping. Names come from a table indexed by the enum value, its order
// checked at compile time.
Key KeyFromByte(std::uint8_t byte) {
  switch (byte) {
    case 0:
      // Code 0 never leaves here as a character, since this is the one byte whose character code
      // differs from itself.
      return Key::Char(254);
    case 2:
      return Key::Of(KeyKind::CtrlLeft);
    case 3:
      return Key::Of(KeyKind::Break);
    case 5:
      return Key::Of(KeyKind::CtrlEnd);
    case 6:
      return Key::Of(KeyKind::CtrlRight);
    case 7:
      return Key::Of(KeyKind::CtrlG);
    case 8:
      return Key::Of(KeyKind::Backspace);
    case 9:
      return Key::Of(KeyKind::Tab);
    case 10:
      return Key::Of(KeyKind::CtrlJ);
    case 11:
      return Key::Of(KeyKind::Home);
    case 12:
      return Key::Of(KeyKind::CtrlL);
    case 13:
      return Key::Of(KeyKind::Enter);
    case 14:
      return Key::Of(KeyKind::End);
    case 18:
      return Key::Of(KeyKind::Insert);
    case 20:
      return Key::Of(KeyKind::CtrlT);
    case 21:
      return Key::Of(KeyKind::Escape);
    case 27:
      return Key::Of(KeyKind::Escape);
    case 28:
      return Key::Of(KeyKind::Right);
    case 29:
      return Key::Of(KeyKind::Left);
    case 30:
      return Key::Of(KeyKind::CtrlCaret);
    case 31:
      return Key::Of(KeyKind::CtrlUnderscore);
    default:
      // Byte 127 also ends here, as a character and not as Delete; no byte gives Delete, Up or
      // Down.
      return Key::Char(byte);  // 1, 4, 15..17, 19, 22..26 and 32..255
  }
}

namespace {

// One row per kind, in the enum's order (checked below), so that a kind's name is one look-up.
struct KindName {
  KeyKind kind;
  std::string_view name;
};

constexpr KindName kKindNames[] = {
    {KeyKind::Character, "Character"},
    {KeyKind::Enter, "Enter"},
    {KeyKind::Backspace, "Backspace"},
    {KeyKind::Delete, "Delete"},
    {KeyKind::Left, "Left"},
    {KeyKind::Right, "Right"},
    {KeyKind::Home, "Home"},
    {KeyKind::End, "End"},
    {KeyKind::CtrlLeft, "CtrlLeft"},
    {KeyKind::CtrlRight, "CtrlRight"},
    {KeyKind::CtrlEnd, "CtrlEnd"},
    {KeyKind::Escape, "Escape"},
    {KeyKind::Insert, "Insert"},
    {KeyKind::Tab, "Tab"},
    {KeyKind::CtrlT, "CtrlT"},
    {KeyKind::CtrlJ, "CtrlJ"},
    {KeyKind::Break, "Break"},
    {KeyKind::Function, "Function"},
    {KeyKind::Up, "Up"},
    {KeyKind::Down, "Down"},
    {KeyKind::CtrlHome, "CtrlHome"},
    {KeyKind::CtrlPageDown, "CtrlPageDown"},
    {KeyKind::PageUp, "PageUp"},
    {KeyKind::PageDown, "PageDown"},
    {KeyKind::CtrlPageUp, "CtrlPageUp"},
    {KeyKind::ShiftTab, "ShiftTab"},
    {KeyKind::CtrlPrintScreen, "CtrlPrintScreen"},
    {KeyKind::Ctrl2, "Ctrl2"},
    {KeyKind::CtrlG, "CtrlG"},
    {KeyKind::CtrlL, "CtrlL"},
    {KeyKind::CtrlCaret, "CtrlCaret"},
    {KeyKind::CtrlUnderscore, "CtrlUnderscore"},
    {KeyKind::Alt, "Alt"},
    {KeyKind::ModifiedFunction, "ModifiedFunction"},
    {KeyKind::Other, "Other"},
    {KeyKind::EndOfInput, "EndOfInput"},
    {KeyKind::Quit, "Quit"},
    {KeyKind::Interrupted, "Interrupted"},
};

// A kind inserted before Interrupted stops the build until its row stands at the same position.
// The expected number of rows is taken from Interrupted, so that kind has to stay last.
static_assert(OneRowPerKind(kKindNames),
              "kKindNames holds every KeyKind once, in the enum's order");

}  // namespace

std::string_view ToString(KeyKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the enum, such as one cast from 200, gives "?" and does not read past the
  // table.
  return index < std::size(kKindNames) ? kKindNames[index].name : "?";
}

Key KeyFromPipedByte(std::uint8_t byte) {
  // The line feed has to be caught first, as KeyFromByte would make it CtrlJ. The bytes 65, 13, 10
  // give a character, Enter and Other, so the line ends once.
  return byte == '\n' ? Key::Of(KeyKind::Other) : KeyFromByte(byte);
}

}  // namespace kryvon
