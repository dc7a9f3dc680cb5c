// SPDX-License-Identifier: MIT
// The screen model: drawing, text output, endings, scrolling, modes and palette.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "console/console.h"
#include "tests/support/screen_reader.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

using testing::CountPixels;
using testing::ReadText;
using testing::RowText;
using testing::TextAttribute;

// Checks a Console's screen by drawing and printing through its public calls, then reading the
// result back as pixels, as text rows or through the screen's own accessors. The fixture puts a
// new Console into mode 9 on page 1 before each test, so a test starts from a blank page with the
// cursor at row 1, column 1. Parameterised suites build on the same fixture for circles, print
// zones and bad arguments. A bad call writes its report on the page and then throws ProgramEnd, so
// the report can still be read once the exception is caught.
class ScreenTest : public ::testing::Test {
 protected:
  // The arguments are mode, colour switch and active page. The visible page is left out and so
  // follows the active one, which makes both 1.
  ScreenTest() { console_.SetScreenMode(9, 1, 1); }
  const Page& page() const { return console_.screen().active(); }
  std::uint8_t Pixel(int x, int y) const { return console_.screen().Pixel(x, y); }
  // Runs an operation that must end the program through the fatal error report.
  template <typename Operation>
  std::string FatalReport(Operation operation) {
    EXPECT_THROW(operation(), ProgramEnd);
    return RowText(page(), console_.screen().row() - 1);
  }

  // Declared before console_ because members are built in this order and the console reads from
  // this object: bytes added later in a test still reach its input.
  testing::ScriptedKeys keys;
  Console console_{keys, {}};
};

TEST_F(ScreenTest, EnteringGraphicsBlanksBothPagesAndResets) {
  const Screen& s = console_.screen();
  EXPECT_TRUE(s.graphics());
  EXPECT_EQ(s.active_page(), 1);
  EXPECT_EQ(s.visible_page(), 1);
  EXPECT_EQ(s.foreground(), 15);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.last_point(), kScreenCentre);
  EXPECT_EQ(s.palette(), kDefaultPalette);
  // Both corners belong to the counted area, so 0 to 639 by 0 to 349 is the whole page of 224000
  // pixels.
  EXPECT_EQ(CountPixels(s.page(0), 0, 0, 639, 349, 0), 640 * 350);
  EXPECT_EQ(CountPixels(s.page(1), 0, 0, 639, 349, 0), 640 * 350);
}

// Repeating the fixture's own call keeps pixels and cursor, yet still puts back palette entry 0
// and the foreground, because a colour switch of 1 does not count as equal to the stored state.
TEST_F(ScreenTest, SameModeAgainClearsNothingButResetsPaletteAndForeground) {
  console_.SetColors(14, 1);
  console_.DrawBox(10, 10, 20, 20);
  console_.MoveCursor(5, 7);
  console_.SetScreenMode(9, 1, 1);
  EXPECT_EQ(Pixel(10, 10), 14);
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(console_.screen().column(), 7);
  EXPECT_EQ(console_.screen().palette()[0], 0);
  EXPECT_EQ(console_.screen().foreground(), 15);
}

// Right after the fixture passed 1 as the colour switch, it is 0 that matches the stored state.
// That is why this call leaves the colours alone while the one in the test above resets them.
TEST_F(ScreenTest, SameModeTestWithStoredColourSwitch) {
  console_.SetColors(14, 1);
  console_.SetScreenMode(9, 0, 1, 1);  // equals the current state: nothing happens
  EXPECT_EQ(console_.screen().palette()[0], 1);
  EXPECT_EQ(console_.screen().foreground(), 14);
  console_.SetScreenMode(9, {}, 0);  // left-out visible page follows the active one
  EXPECT_EQ(console_.screen().active_page(), 0);
  EXPECT_EQ(console_.screen().visible_page(), 0);
}

TEST_F(ScreenTest, BackgroundChangeRecoloursEverythingDrawnBefore) {
  console_.DrawBox(10, 10, 630, 330);
  console_.MoveCursor(3, 3);
  console_.PrintText("AB", Ending::Stay);
  // An empty first argument leaves the foreground out, so only the background changes. It does so
  // through palette entry 0, without rewriting a pixel.
  console_.SetColors({}, 1);
  EXPECT_EQ(console_.screen().palette()[0], 1);
  EXPECT_EQ(Pixel(100, 100), 0) << "the background stays attribute 0";
  console_.ClearScreen();
  EXPECT_EQ(console_.screen().palette()[0], 1) << "ClearScreen keeps the palette";
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 0), 640 * 350);
}

TEST_F(ScreenTest, BoxSetsItsOutlineWhicheverCornerComesFirst) {
  for (bool swapped : {false, true}) {
    // Wipes the box of the first pass, whose pixels would otherwise satisfy the counts of the
    // second.
    console_.ClearScreen();
    swapped ? console_.DrawBox(630, 330, 10, 10) : console_.DrawBox(10, 10, 630, 330);
    // Both ends are drawn, so a side from 10 to 630 has 621 pixels and one from 10 to 330 has 321.
    EXPECT_EQ(CountPixels(page(), 10, 10, 630, 10, 15), 621);
    EXPECT_EQ(CountPixels(page(), 10, 330, 630, 330, 15), 621);
    EXPECT_EQ(CountPixels(page(), 10, 10, 10, 330, 15), 321);
    EXPECT_EQ(CountPixels(page(), 630, 10, 630, 330, 15), 321);
    // Each corner lies on two sides and would be counted twice: 1242 + 642 - 4 = 1880. A higher
    // count would mean the box is filled or leaves stray pixels.
    EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), 2 * 621 + 2 * 321 - 4);
    // The last point is the second corner as passed, not the lower right one, so it depends on the
    // argument order.
    EXPECT_EQ(console_.screen().last_point(), swapped ? (Point{10, 10}) : (Point{630, 330}));
  }
}

// Sides beyond the edge must be dropped, not moved to the edge. Clamping x = -100 to 0 would draw
// a left side and push the count above 640.
TEST_F(ScreenTest, BoxAcrossTheEdgesDrawsOnlyWhatIsOnScreen) {
  console_.DrawBox(-100, -5, 700, 10);
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), 640);  // only the line y = 10
  console_.ClearScreen();
  // All four sides lie outside the page. The span of 52767 is also more than a signed 16-bit
  // number holds, so this covers the width arithmetic too.
  console_.DrawBox(-20000, -20000, 32767, 32767);
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), 0);
}

// What one radius must give: the total number of pixels set, and how far the shape reaches from
// its centre. The height is less than the width, 7 against 10, as fits the non-square pixels of a
// 640 by 350 screen.
struct CircleCase {
  int radius;
  int pixels;
  int half_width;
  int half_height;
};

class CircleTest : public ScreenTest, public ::testing::WithParamInterface<CircleCase> {};

// Pins the bounding box from both sides: the four strips around it must be empty and the outermost
// pixel in each direction must be set. For radius 10 the box is x 290 to 310 and y 193 to 207.
TEST_P(CircleTest, PixelCountAndSpan) {
  const CircleCase c = GetParam();
  console_.DrawCircle(300, 200, static_cast<Single>(c.radius));
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), c.pixels);
  EXPECT_EQ(CountPixels(page(), 0, 0, 300 - c.half_width - 1, 349, 15), 0);
  EXPECT_EQ(CountPixels(page(), 300 + c.half_width + 1, 0, 639, 349, 15), 0);
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 200 - c.half_height - 1, 15), 0);
  EXPECT_EQ(CountPixels(page(), 0, 200 + c.half_height + 1, 639, 349, 15), 0);
  EXPECT_EQ(Pixel(300 - c.half_width, 200), 15);
  EXPECT_EQ(Pixel(300 + c.half_width, 200), 15);
  EXPECT_EQ(Pixel(300, 200 - c.half_height), 15);
  EXPECT_EQ(Pixel(300, 200 + c.half_height), 15);
  // A circle leaves the last point at its centre, not on its rim.
  EXPECT_EQ(console_.screen().last_point(), (Point{300, 200}));
}

// Radius 0 is valid and sets one pixel, so all four outermost checks then read the centre itself.
INSTANTIATE_TEST_SUITE_P(Radii, CircleTest,
                         ::testing::Values(CircleCase{10, 52, 10, 7}, CircleCase{11, 60, 11, 8},
                                           CircleCase{0, 1, 0, 0}));

// The pixel count tells the two candidate radii apart: 10 gives 52 and 11 gives 60, so rounding
// halves upwards would fail here.
TEST_F(ScreenTest, CircleRadiusRoundsHalfToEven) {
  console_.DrawCircle(300, 200, 10.5f);  // radius 10
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), 52);
}

TEST_F(ScreenTest, CircleOffScreenIsClipped) {
  console_.DrawCircle(0, 0, 10);
  // Kept as the base for the second circle, which must leave this count unchanged.
  const int drawn = CountPixels(page(), 0, 0, 639, 349, 15);
  EXPECT_GT(drawn, 0);
  // Far away: nothing to draw, and no fault.
  EXPECT_NO_THROW(console_.DrawCircle(-32768, 32767, 32767));
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 15), drawn);
  // The last point is stored unclipped, even when the centre is far off the page.
  EXPECT_EQ(console_.screen().last_point(), (Point{-32768, 32767}));
}

TEST_F(ScreenTest, ClearScreenPutsTheCursorAndTheLastPointBack) {
  console_.DrawBox(10, 10, 100, 50);
  console_.MoveCursor(7, 9);
  // Proves that the last point has left the centre. Without this the check after ClearScreen could
  // pass although nothing was reset.
  ASSERT_EQ(console_.screen().last_point(), (Point{100, 50}));
  console_.ClearScreen();
  EXPECT_EQ(console_.screen().last_point(), kScreenCentre);
  EXPECT_EQ(console_.screen().row(), 1);
  EXPECT_EQ(console_.screen().column(), 1);
  EXPECT_EQ(CountPixels(page(), 0, 0, 639, 349, 0), 640 * 350);
}

// Text replaces the whole 8 by 14 cell, background included. Nine characters from column 1 cover x
// 0 to 71, so x = 72 is the first pixel where the old box line must survive.
TEST_F(ScreenTest, TextPaintsWholeCellsInTheForeground) {
  console_.DrawBox(0, 0, 639, 349);
  console_.SetColors(10);
  console_.MoveCursor(1, 1);
  console_.PrintText("VER. 2.00", Ending::Stay);
  EXPECT_EQ(ReadText(page(), 1, 1, 9), "VER. 2.00");
  EXPECT_EQ(TextAttribute(page(), 1, 1, 9), 10);
  EXPECT_EQ(Pixel(0, 0), 0) << "the box line inside the cell is replaced";
  EXPECT_EQ(Pixel(72, 0), 15) << "cells not written keep the box";
  // With equal y values the box shrinks to a horizontal line through the middle of the first text
  // row. It takes the foreground 10 set earlier.
  console_.DrawBox(0, 7, 639, 7);
  EXPECT_EQ(Pixel(3, 7), 10) << "a box drawn after the text draws over the glyph";
}

// Ten characters from column 71 end exactly in column 80. The cursor then waits in the pending
// column on the same row, so a following new line moves down one row and not two.
TEST_F(ScreenTest, PendingColumnAndOneNewLine) {
  console_.MoveCursor(3, 71);
  console_.PrintText("0123456789", Ending::Stay);
  EXPECT_EQ(console_.screen().column(), kPendingColumn);
  EXPECT_EQ(console_.screen().row(), 3);
  console_.MoveCursor(3, 71);
  console_.PrintText("0123456789", Ending::NewLine);
  EXPECT_EQ(console_.screen().row(), 4);
  EXPECT_EQ(console_.screen().column(), 1);
}

// From column 70 only 11 cells are left, so the 20 characters move to row 6 as a whole. A text
// longer than a full row cannot fit anywhere, so it starts where the cursor is and is split into
// 80 and 20.
TEST_F(ScreenTest, FitTestMovesAShortTextButSplitsALongOne) {
  console_.MoveCursor(5, 70);
  console_.PrintText("abcdefghijklmnopqrst", Ending::Stay);
  EXPECT_EQ(RowText(page(), 5), "");
  EXPECT_EQ(RowText(page(), 6), "abcdefghijklmnopqrst");
  const std::string hundred(100, 'x');
  console_.MoveCursor(8, 1);
  console_.PrintText(hundred, Ending::Stay);
  EXPECT_EQ(RowText(page(), 8), std::string(80, 'x'));
  EXPECT_EQ(RowText(page(), 9), std::string(20, 'x'));
}

// A start column, the cursor position after the comma ending, and the number of blanks that ending
// writes over row 7.
struct CommaCase {
  int column;
  int row_after, column_after;
  int spaces;
};

class CommaTest : public ScreenTest, public ::testing::WithParamInterface<CommaCase> {};

// Print zones start every 14 columns, at 1, 15, 29, 43 and 57. From column 50 the next is 57, so 7
// blanks are written. From 57 on there is no further zone, and the cursor goes to the next row
// without writing.
TEST_P(CommaTest, MovesToTheNextPrintZone) {
  const CommaCase c = GetParam();
  // Fill the row with x so the written spaces show.
  console_.MoveCursor(7, 1);
  console_.PrintText(std::string(80, 'x'), Ending::Stay);
  console_.MoveCursor(7, c.column);
  console_.PrintText("", Ending::Comma);
  EXPECT_EQ(console_.screen().row(), c.row_after);
  EXPECT_EQ(console_.screen().column(), c.column_after);
  const std::string row = RowText(page(), 7);
  // The x in column 80 survives in every case, so the blanks are never at the end of the row,
  // where RowText would drop them.
  EXPECT_EQ(std::count(row.begin(), row.end(), ' '), c.spaces);
}

INSTANTIATE_TEST_SUITE_P(Columns, CommaTest,
                         ::testing::Values(CommaCase{1, 7, 15, 14}, CommaCase{15, 7, 29, 14},
                                           CommaCase{50, 7, 57, 7}, CommaCase{56, 7, 57, 1},
                                           CommaCase{57, 8, 1, 0}, CommaCase{70, 8, 1, 0}));

// The text has 29 characters and starts in column 28, so it ends in column 56 and leaves the
// cursor in 57, the first column from which a comma goes to the next row.
TEST_F(ScreenTest, CommaAfterTheFirstOptionRowGoesToTheNextRow) {
  console_.MoveCursor(7, 28);
  console_.PrintText(" 1.) Convert BTU/hr to Watts ", Ending::Comma);
  EXPECT_EQ(console_.screen().row(), 8);
  EXPECT_EQ(console_.screen().column(), 1);
  console_.PrintText("A", Ending::NewLine);
  EXPECT_EQ(ReadText(page(), 8, 1, 1), "A");
}

TEST_F(ScreenTest, NewLineOnTheLastRowsScrollsTheViewportOnly) {
  console_.DrawBox(0, 14, 639, 14);  // top line of row 2
  console_.DrawCircle(100, 330, 3);  // inside row 24
  console_.MoveCursor(25, 1);
  console_.PrintText("ROW25", Ending::Stay);
  console_.MoveCursor(24, 1);
  console_.PrintText("ROW24", Ending::Stay);
  // A new line from row 24 scrolls rows 1 to 24 by one, and so does one from row 25. Both leave
  // the cursor on row 24.
  for (int start_row : {24, 25}) {
    console_.MoveCursor(start_row, 10);
    // Read before the scroll because its value differs per pass: 15 from the box line first, then
    // 0 from the blank row that followed it. The second pass thus also proves that the line leaves
    // row 1.
    const std::uint8_t row2_line = Pixel(5, 14);
    console_.PrintText("", Ending::NewLine);
    EXPECT_EQ(console_.screen().row(), 24);
    EXPECT_EQ(console_.screen().column(), 1);
    EXPECT_EQ(Pixel(5, 0), row2_line) << "row 2 moved up to row 1";
  }
  // Two scrolls took the text from row 24 to row 22. ReadText keeps the blank after it, so the
  // cell behind the text is checked as well.
  EXPECT_EQ(ReadText(page(), 22, 1, 6), "ROW24 ");
  EXPECT_EQ(CountPixels(page(), 0, 322, 639, 335, 15), 0) << "row 24 is blank";
  EXPECT_EQ(RowText(page(), 25), "ROW25") << "row 25 never scrolls";
  EXPECT_GT(CountPixels(page(), 90, 294, 110, 307, 15), 0) << "the circle moved up two rows";
}

// A tab from column 2 goes to column 9, a bell is only counted, a carriage return also moves down
// a row, and code 11 sends the cursor to the top left.
TEST_F(ScreenTest, ControlCodesInText) {
  console_.MoveCursor(3, 1);
  console_.PrintText("a\tb", Ending::Stay);
  EXPECT_EQ(ReadText(page(), 3, 9, 1), "b");
  console_.PrintText("\x07", Ending::Stay);
  EXPECT_EQ(console_.bells(), 1);
  console_.PrintText("c\rd", Ending::Stay);
  EXPECT_EQ(ReadText(page(), 4, 1, 1), "d");
  console_.PrintText("\x0b", Ending::Stay);
  EXPECT_EQ(console_.screen().row(), 1);
  EXPECT_EQ(console_.screen().column(), 1);
}

TEST_F(ScreenTest, KeyLabelLineIsRedrawnByClearScreenAndBlocksRow25) {
  // Switched by line input's Ctrl-T.
  keys.AddBytes("\x14\r");
  Text answer;
  // The read is needed only for its side effect: the Ctrl-T switches the labels on and the
  // carriage return ends the entry.
  console_.InputText("", EntryForm::SameLine, answer);
  console_.ClearScreen();
  EXPECT_EQ(RowText(page(), 25),
            "1       2       3       4       5       6       7       8       9       10");
  // With the labels on, row 25 is out of reach. Without them the same move is valid, as the next
  // test shows.
  EXPECT_THROW(console_.MoveCursor(25, 1), ProgramEnd);
}

TEST_F(ScreenTest, MoveCursorBounds) {
  console_.MoveCursor(25, 1);
  console_.MoveCursor(1, 80);
  for (auto [row, column] : {std::pair{26, 1}, {0, 1}, {1, 0}, {1, 81}}) {
    // Each position gets its own console, since a refused move ends the program it belongs to and
    // leaves a report on its page.
    Console fresh(keys, {});
    fresh.SetScreenMode(9, 1, 1);
    fresh.MoveCursor(10, 1);
    EXPECT_THROW(fresh.MoveCursor(row, column), ProgramEnd);
    // The cursor stood on row 10, so the report is on row 11. The 42 characters compared stop just
    // after the module name, before the address.
    EXPECT_EQ(RowText(fresh.screen().active(), 11).substr(0, 42),
              "Illegal function call in module KRYVON2A a");
  }
}

// A call that must fail, with the test name for it and the message expected before the module and
// address.
struct BadCall {
  const char* name;
  std::function<void(Console&)> call;
  const char* message;
};

// Found by GoogleTest through the namespace of BadCall, so it must stay in that namespace. It
// makes a failure show the case name.
void PrintTo(const BadCall& c, std::ostream* os) {
  *os << c.name;
}

class BadArgumentTest : public ScreenTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadArgumentTest, EndsThroughTheFatalErrorReport) {
  const BadCall& bad = GetParam();
  console_.MoveCursor(10, 1);
  EXPECT_THROW(bad.call(console_), ProgramEnd);
  const std::string report = RowText(page(), 11);
  // Cuts the report at the fixed middle part. If that part is missing, find gives npos, the whole
  // row is compared and the check fails.
  EXPECT_EQ(report.substr(0, report.find(" in module KRYVON2A at address ")), bad.message)
      << report;
  // The fixed part has 31 characters and the address 9, so an Overflow report is 8 + 40 = 48
  // characters long.
  EXPECT_EQ(report.size(), std::string(bad.message).size() + 40);
}

// Values just outside each range. The radius 32767.5 rounds to the even 32768, which no longer
// fits 16 signed bits, so it is an overflow, while -1 converts well and is refused as an argument.
// The names become test names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadArgumentTest,
    ::testing::Values(
        BadCall{"NoModeValue", [](Console& c) { c.SetScreenMode({}); }, "Illegal function call"},
        BadCall{"Page2", [](Console& c) { c.SetScreenMode(9, 0, 2); }, "Illegal function call"},
        BadCall{"VisiblePageMinus1", [](Console& c) { c.SetScreenMode(9, 0, 1, -1); },
                "Illegal function call"},
        BadCall{"OtherMode", [](Console& c) { c.SetScreenMode(7); }, "Illegal function call"},
        BadCall{"PaletteAttribute16", [](Console& c) { c.SetPaletteEntry(16, 1); },
                "Illegal function call"},
        BadCall{"PaletteColour64", [](Console& c) { c.SetPaletteEntry(2, 64); },
                "Illegal function call"},
        BadCall{"PaletteColourMinus2", [](Console& c) { c.SetPaletteEntry(2, -2); },
                "Illegal function call"},
        BadCall{"Foreground16", [](Console& c) { c.SetColors(16); }, "Illegal function call"},
        BadCall{"Background64", [](Console& c) { c.SetColors(1, 64); }, "Illegal function call"},
        BadCall{"NegativeRadius", [](Console& c) { c.DrawCircle(10, 10, -1); },
                "Illegal function call"},
        BadCall{"HugeRadius", [](Console& c) { c.DrawCircle(10, 10, 32767.5f); }, "Overflow"},
        BadCall{"CoordinateBeyond16Bits", [](Console& c) { c.DrawBox(0, 0, 40000, 0); },
                "Overflow"}),
    [](const auto& test) { return test.param.name; });

// A colour of -1 means "leave this entry", unlike -2, which is refused. The second call shows that
// a real colour does take effect.
TEST_F(ScreenTest, PaletteMinusOneChangesNothing) {
  console_.SetPaletteEntry(3, -1);
  EXPECT_EQ(console_.screen().palette(), kDefaultPalette);
  console_.SetPaletteEntry(2, 1);
  EXPECT_EQ(console_.screen().palette()[2], 1);
}

TEST_F(ScreenTest, EndProgramUnwinds) {
  EXPECT_THROW(console_.EndProgram(), ProgramEnd);
}

// Each colour has six bits: the low three add 170 to blue, green and red, the high three add 85.
// So 20 = 16 + 4 gives red 170 and green 85, and 63 sets everything to 255.
TEST(EgaColour, StandardPalette) {
  EXPECT_EQ(EgaColour(1), (Rgb{0, 0, 170}));
  EXPECT_EQ(EgaColour(20), (Rgb{170, 85, 0}));
  EXPECT_EQ(EgaColour(56), (Rgb{85, 85, 85}));
  EXPECT_EQ(EgaColour(63), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace kryvon
