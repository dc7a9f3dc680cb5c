// SPDX-License-Identifier: MIT
// The terminal renderer's small changes, read back through a model of a terminal: after every look
// the terminal shows what the same frame sent whole to a cleared terminal shows, cell by cell, in
// every colour depth and cell form, with the cursor at the editor's mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calculator.h"
#include "console/console.h"
#include "platform/terminal/display.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

// The part of a VT100-like terminal the renderer uses, as the program sets it up (autowrap off: a
// character at the right edge leaves the cursor there): printing, CR, LF, CUP, CUU, CUD, CUF, CUB,
// HPA, SGR, ED 2, REP and the cursor's visibility and shape. Any other byte or sequence is a fault.
class TerminalModel {
 public:
  struct Cell {
    char32_t character = U' ';
    std::string foreground, background;  // SGR parameters as sent; empty for the default
    // A blank's foreground never shows.
    friend bool operator==(const Cell& a, const Cell& b) {
      return a.character == b.character && a.background == b.background &&
             (a.character == U' ' || a.foreground == b.foreground);
    }
  };

  void Feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1b) {
        at = Sequence(bytes, at);
      } else if (byte == '\r') {
        column_ = 1;
        ++at;
      } else if (byte == '\n') {
        ASSERT_LT(row_, kRows) << "a line feed at the bottom scrolls";
        ++row_;
        ++at;
      } else {
        ASSERT_GE(byte, 0x20) << "control byte " << int{byte};
        char32_t character = byte;
        int length = 1;
        if (byte >= 0xF0) {
          character = byte & 0x07, length = 4;
        } else if (byte >= 0xE0) {
          character = byte & 0x0F, length = 3;
        } else if (byte >= 0xC0) {
          character = byte & 0x1F, length = 2;
        }
        for (int more = 1; more < length; ++more)
          character = character << 6 | (static_cast<unsigned char>(bytes[at + more]) & 0x3F);
        Print(character);
        at += static_cast<std::size_t>(length);
      }
    }
  }

  const Cell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  void Print(char32_t character) {
    // Bold brightens the eight colours.
    Cell& cell = cells_[static_cast<std::size_t>((row_ - 1) * kColumns + column_ - 1)];
    cell.character = character;
    cell.foreground.assign(bold_ ? "bold " : "");
    cell.foreground.append(foreground_);
    cell.background = background_;
    last_ = character;
    column_ = std::min(column_ + 1, kColumns);  // without autowrap it stays at the right edge
  }

  std::size_t Sequence(std::string_view bytes, std::size_t at) {
    EXPECT_LT(at + 1, bytes.size());
    EXPECT_EQ(bytes[at + 1], '[') << "only CSI sequences";
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    const std::string parameters(bytes.substr(at + 2, end - at - 2));
    const char final = end < bytes.size() ? bytes[end] : '\0';
    std::vector<int> numbers;
    if (parameters.empty() || parameters.front() != '?') {
      std::size_t from = 0;
      while (from <= parameters.size() && !parameters.empty()) {
        const std::size_t semicolon = std::min(parameters.find(';', from), parameters.size());
        numbers.push_back(std::atoi(parameters.c_str() + from));
        from = semicolon + 1;
      }
    }
    auto number = [&numbers](std::size_t index, int otherwise) {
      return index < numbers.size() && numbers[index] != 0 ? numbers[index] : otherwise;
    };
    switch (final) {
      case 'H':
        row_ = number(0, 1);
        column_ = number(1, 1);
        break;
      case 'C':
        column_ = std::min(column_ + number(0, 1), kColumns);
        break;
      case 'D':
        column_ = std::max(column_ - number(0, 1), 1);
        break;
      case 'G':
        column_ = number(0, 1);
        break;
      case 'A':
      case 'B':
        row_ += final == 'B' ? number(0, 1) : -number(0, 1);
        break;
      case 'b':
        for (int count = number(0, 1); count > 0; --count) Print(last_);
        break;
      case 'J':
        EXPECT_EQ(parameters, "2");
        cells_.fill(Cell{U' ', foreground_, background_});
        break;
      case 'm':
        Colours(numbers);
        break;
      case 'h':
      case 'l':
        if (parameters == "?25") cursor_visible_ = final == 'h';
        break;
      case 'q':  // the cursor's shape
      case 'c':  // the Linux console's
        break;
      default:
        ADD_FAILURE() << "unexpected sequence " << parameters << final;
    }
    EXPECT_TRUE(row_ >= 1 && row_ <= kRows && column_ >= 1 && column_ <= kColumns);
    return end + 1;
  }

  void Colours(const std::vector<int>& numbers) {
    if (numbers.empty()) foreground_ = background_ = "";
    for (std::size_t at = 0; at < numbers.size(); ++at) {
      const int code = numbers[at];
      auto extended = [&numbers, &at]() {
        std::string colour = std::to_string(numbers[at]);
        const std::size_t count = numbers[at + 1] == 2 ? 4 : 2;
        for (std::size_t more = 1; more <= count; ++more) {
          colour += ';';
          colour += std::to_string(numbers[at + more]);
        }
        at += count;
        return colour;
      };
      if (code == 0) {
        foreground_ = background_ = "";
        bold_ = false;
      } else if (code == 1 || code == 22) {
        bold_ = code == 1;
      } else if (code == 38) {
        foreground_ = extended();
      } else if (code == 48) {
        background_ = extended();
      } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
        foreground_ = std::to_string(code);
      } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
        background_ = std::to_string(code);
      } else {
        ADD_FAILURE() << "unexpected colour " << code;
      }
    }
  }

  std::array<Cell, kColumns * kRows> cells_{};
  std::string foreground_, background_;
  bool bold_ = false;
  char32_t last_ = U' ';
  int row_ = 1, column_ = 1;
  bool cursor_visible_ = true;
};

struct Setting {
  const char* name;
  TerminalCapabilities terminal;
  CellForm form;
};

std::ostream& operator<<(std::ostream& out, const Setting& setting) {
  return out << setting.name;
}

// Every look is sent as a change to one terminal and whole to a cleared one; they must agree.
class ComparedLooks final : public Presentation {
 public:
  explicit ComparedLooks(const Setting& setting)
      : setting_(setting), changes_(setting.terminal, setting.form) {}
  void Show(const FrameView& frame, WaitPoint) override {
    std::string bytes;
    // Now and then the terminal's contents are lost, as when it is resized.
    if (looks % 7 == 6) changes_.Forget();
    changes_.Render(frame, bytes);
    changed_.Feed(bytes);
    TerminalRenderer whole_renderer(setting_.terminal, setting_.form);
    TerminalModel whole;
    bytes.clear();
    whole_renderer.Render(frame, bytes);
    whole.Feed(bytes);
    ++looks;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const TerminalModel::Cell& shown = changed_.At(row, column);
        const TerminalModel::Cell& wanted = whole.At(row, column);
        if (shown == wanted) continue;
        ADD_FAILURE() << "look " << looks << ", row " << row << ", column " << column << ": U+"
                      << std::hex << static_cast<std::uint32_t>(shown.character) << " "
                      << shown.foreground << "/" << shown.background << " instead of U+"
                      << static_cast<std::uint32_t>(wanted.character) << std::dec << " "
                      << wanted.foreground << "/" << wanted.background;
        return;
      }
    }
    EXPECT_EQ(changed_.cursor_visible(), frame.mark().shown) << "look " << looks;
    if (frame.mark().shown) {
      EXPECT_EQ(changed_.row(), frame.mark().row) << "look " << looks;
      EXPECT_EQ(changed_.column(), frame.mark().column) << "look " << looks;
    }
  }
  int looks = 0;

 private:
  Setting setting_;
  TerminalRenderer changes_;
  TerminalModel changed_;
};

class TerminalChanges : public ::testing::TestWithParam<Setting> {};

TEST_P(TerminalChanges, ShowWhatTheWholeFrameShows) {
  // Typing and Backspace at the menu, a conversion and back, the key labels, insert mode and
  // Backspace inside a line, another conversion, the end.
  testing::ScriptedKeys keys;
  auto type = [&keys](std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      keys.AddBytes(bytes.substr(at, 1));
      keys.AddPauseMark();
    }
  };
  auto press = [&keys](KeyKind kind) {
    keys.Add(Key::Of(kind));
    keys.AddPauseMark();
  };
  type("wxyz\b\b\b\b1\r100\r\r");
  press(KeyKind::CtrlT);
  type("3\r12345");
  press(KeyKind::Left);
  press(KeyKind::Left);
  press(KeyKind::Insert);
  type("9\b\r\r");
  press(KeyKind::CtrlT);
  type("9\r-40\r\r10\r\r");
  ComparedLooks looks(GetParam());
  Console console(keys, {&looks});
  try {
    Calculator(console).Run();
  } catch (const ProgramEnd&) {
  }
  EXPECT_GT(looks.looks, 40);
}

// A cell reads without the cursor mark: a mark that comes or goes over pixels left as they were
// changes what the cell shows.
TEST(TerminalMark, ShownOverPixelsLeftAsTheyWereChangesTheCell) {
  constexpr std::uint8_t kFullBlock = 219;
  Screen screen;
  screen.SelectGraphics(0, 0);
  screen.PaintCell(5, 10, 'A');
  screen.XorCell(5, 10, kFullBlock);  // the pixels of a mark, without the mark
  const CursorMark mark{true, 5, 10, false, 15};
  TerminalRenderer changes(TerminalCapabilities{ColourDepth::Direct}, CellForm::Braille);
  TerminalModel terminal;
  for (const CursorMark& look : {CursorMark{}, mark, CursorMark{}}) {
    std::string bytes;
    changes.Render(screen.View(look), bytes);
    terminal.Feed(bytes);
    screen.EndFrame();
    EXPECT_EQ(terminal.At(5, 10).character, look.shown ? U'A' : U'\u28FF') << look.shown;
  }
}

TerminalCapabilities Depth(ColourDepth colours, bool repeat = false) {
  TerminalCapabilities terminal{colours};
  terminal.repeat = repeat;
  return terminal;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TerminalChanges,
    ::testing::Values(
        Setting{"DirectBraille", Depth(ColourDepth::Direct), CellForm::Braille},
        Setting{"DirectBrailleRepeat", Depth(ColourDepth::Direct, true), CellForm::Braille},
        Setting{"Palette256Box", Depth(ColourDepth::Palette256), CellForm::Box},
        Setting{"SixteenAsciiRepeat", Depth(ColourDepth::Sixteen, true), CellForm::Ascii},
        Setting{"EightBox", Depth(ColourDepth::Eight), CellForm::Box},
        Setting{"NoColoursBlank", Depth(ColourDepth::None), CellForm::Blank}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace kryvon
