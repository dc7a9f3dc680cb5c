// SPDX-License-Identifier: MIT
#include "platform/window/help_card.h"

#include <cstdint>
#include <string_view>

namespace kryvon {
namespace {

// Draws a fixed card of keys and their meanings into a new graphics screen, which the caller then
// owns. DrawHelpCard passes two tables through WriteKeys, which returns the next free row, so
// whatever follows a table moves down when the table grows. The text goes in first and the frames
// last.
constexpr int kBackground = 1;  // blue, as the menu's
constexpr int kFrame = 15;
constexpr int kTitle = 14;
constexpr int kHeading = 11;
constexpr int kKey = 14;
constexpr int kMeaning = 15;
constexpr int kKeyColumn = 6;
constexpr int kMeaningColumn = 34;

struct KeyLine {
  std::string_view keys;
  std::string_view meaning;
};

// Keys have columns 6 to 33 before the meaning would overwrite them. The longest meaning, 43
// characters, ends at column 76.
constexpr KeyLine kEditorKeys[] = {
    {"Left, Right, Home, End", "move the cursor (Right at the end: a blank)"},
    {"Ctrl+Left, Ctrl+Right", "move by words"},
    {"Ins", "insert (half-height cursor) or overwrite"},
    {"Del, Backspace", "delete under or before the cursor"},
    {"Ctrl+End", "delete to the end of the line"},
    {"Esc", "clear the line"},
    {"Tab", "blanks up to the next multiple of 8"},
    {"Enter", "take the line"},
    {"Ctrl+T", "the function-key label line on row 25"},
    {"Ctrl+C, Ctrl+Break", "stop the program"},
};

constexpr KeyLine kWindowKeys[] = {
    {"F11, Alt+Enter", "full screen, or back to a window"},
    {"Ctrl+Shift+C", "copy the screen as text"},
    {"Ctrl+Shift+V, Shift+Insert", "paste the clipboard"},
    {"Middle mouse button", "paste the selection"},
    {"F1", "this help, on or off"},
};

void Write(Screen& screen, int row, int column, int attribute, std::string_view text) {
  screen.SetForeground(attribute);
  screen.MoveCursor(row, column);
  screen.WriteText(text);
}

int WriteKeys(Screen& screen, int row, std::string_view heading, const auto& lines) {
  Write(screen, row++, kKeyColumn - 2, kHeading, heading);
  for (const KeyLine& line : lines) {
    Write(screen, row, kKeyColumn, kKey, line.keys);
    Write(screen, row++, kMeaningColumn, kMeaning, line.meaning);
  }
  return row;
}

}  // namespace

std::unique_ptr<Screen> DrawHelpCard() {
  auto screen = std::make_unique<Screen>();
  screen->SelectGraphics(0, 0);
  screen->SetPaletteEntry(0, kBackground);
  constexpr std::string_view title = " KRYVON CALCULATOR  -  KEYS ";
  // Centres on 80 columns counted from 1: 28 characters start at 41 - 14 = 27 and end at 54,
  // leaving 26 on each side.
  Write(*screen, 2, 41 - static_cast<int>(title.size()) / 2, kTitle, title);
  int row = WriteKeys(*screen, 4, "Typing a line", kEditorKeys);
  // The first block fills rows 4 to 14 and returns 15, which stays blank; this one fills 16 to 21,
  // so the closing line lands on row 23.
  row = WriteKeys(*screen, row + 1, "The window", kWindowKeys);
  constexpr std::string_view closing = "F1 or Esc closes this help";
  Write(*screen, row + 1, 41 - static_cast<int>(closing.size()) / 2, kTitle, closing);
  // The frames of the menu's screens, between the text rows: a character repaints its whole cell.
  screen->SetForeground(kFrame);
  screen->DrawBox(8, 7, kScreenWidth - 9, kScreenHeight - 8);
  screen->DrawBox(12, 10, kScreenWidth - 13, kScreenHeight - 11);
  return screen;
}

}  // namespace kryvon
