// SPDX-License-Identifier: MIT
#include "console/key.h"

namespace kryvon {

Key KeyFromByte(std::uint8_t byte) {
  switch (byte) {
    case 0:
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
      return Key::Char(byte);  // 1, 4, 15..17, 19, 22..26 and 32..255
  }
}

std::string_view ToString(KeyKind kind) {
  switch (kind) {
    case KeyKind::Character:
      return "Character";
    case KeyKind::Enter:
      return "Enter";
    case KeyKind::Backspace:
      return "Backspace";
    case KeyKind::Delete:
      return "Delete";
    case KeyKind::Left:
      return "Left";
    case KeyKind::Right:
      return "Right";
    case KeyKind::Home:
      return "Home";
    case KeyKind::End:
      return "End";
    case KeyKind::CtrlLeft:
      return "CtrlLeft";
    case KeyKind::CtrlRight:
      return "CtrlRight";
    case KeyKind::CtrlEnd:
      return "CtrlEnd";
    case KeyKind::Escape:
      return "Escape";
    case KeyKind::Insert:
      return "Insert";
    case KeyKind::Tab:
      return "Tab";
    case KeyKind::CtrlT:
      return "CtrlT";
    case KeyKind::CtrlJ:
      return "CtrlJ";
    case KeyKind::Break:
      return "Break";
    case KeyKind::Function:
      return "Function";
    case KeyKind::Up:
      return "Up";
    case KeyKind::Down:
      return "Down";
    case KeyKind::CtrlHome:
      return "CtrlHome";
    case KeyKind::CtrlPageDown:
      return "CtrlPageDown";
    case KeyKind::PageUp:
      return "PageUp";
    case KeyKind::PageDown:
      return "PageDown";
    case KeyKind::CtrlPageUp:
      return "CtrlPageUp";
    case KeyKind::ShiftTab:
      return "ShiftTab";
    case KeyKind::CtrlPrintScreen:
      return "CtrlPrintScreen";
    case KeyKind::Ctrl2:
      return "Ctrl2";
    case KeyKind::CtrlG:
      return "CtrlG";
    case KeyKind::CtrlL:
      return "CtrlL";
    case KeyKind::CtrlCaret:
      return "CtrlCaret";
    case KeyKind::CtrlUnderscore:
      return "CtrlUnderscore";
    case KeyKind::Alt:
      return "Alt";
    case KeyKind::ModifiedFunction:
      return "ModifiedFunction";
    case KeyKind::Other:
      return "Other";
    case KeyKind::EndOfInput:
      return "EndOfInput";
    case KeyKind::Quit:
      return "Quit";
    case KeyKind::Interrupted:
      return "Interrupted";
  }
  return "?";
}

Key KeyFromPipedByte(std::uint8_t byte) {
  return byte == '\n' ? Key::Of(KeyKind::Other) : KeyFromByte(byte);
}

}  // namespace kryvon
