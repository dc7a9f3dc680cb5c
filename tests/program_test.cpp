// SPDX-License-Identifier: MIT
// The program end to end: piped keys, no picture, and the snapshots read back.
#include <gtest/gtest.h>

#include "console/font.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

using testing::CountPixels;
using testing::LoadPng;
using testing::PageOf;
using testing::ReadCell;
using testing::ReadText;
using testing::RowText;
using testing::RunProgram;
using testing::Snapshots;
using testing::TextAttribute;

// Checks the screens by what can be read from their pixels: each test feeds a whole session of
// keys to one run, where \r is Enter, then looks at the pictures the run left behind. A Snapshots
// object walks those pictures in order, so calls to Next must follow the order of the screens,
// while Last goes to the final one. Rows and columns count from 1 and a character cell is 8 by 14
// pixels, which ties the text positions to the pixel positions used for frames and circles. Most
// key strings end in "10\r\r", the quit choice and then Enter at the closing prompt.
constexpr std::string_view kMenuPrompt = " 1 2 3 4 5 6 7 8 9 or 10? ";

// A text expected on the screen, with the cell of its first character and the one colour number
// that all of it must have.
struct Placed {
  int row, column;
  const char* text;
  int attribute;
};

TEST(MenuScreen, FirstMenuShowsEveryTextInItsColour) {
  const auto run = RunProgram("10\r\r");
  EXPECT_EQ(run.exit_status, 0);
  Snapshots shots(run.snapshots);
  // The prompt is 26 characters long, so from column 29 it ends at column 54 and typing starts at
  // column 55.
  shots.Next(23, 29, kMenuPrompt);
  const auto picture = LoadPng(shots.file());
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 350);
  // This pixel lies in row 25, below the lowest frame line checked here (y 335), so neither text
  // nor frame covers it.
  EXPECT_EQ(picture.At(320, 340), EgaColour(1)) << "the background is blue";
  const Page page = PageOf(picture);

  const Placed texts[] = {
      {2, 5, "VER. 2.00", 15},
      {2, 32, " KRYVON CALCULATOR", 15},
      {2, 71, "10/20/91", 15},
      {4, 35, " OPTIONS MENU", 15},
      {6, 8, "Given the choices", 10},
      {7, 8, "here, you have the", 10},
      {8, 8, "option to select", 10},
      {9, 8, "items 1 through 10", 10},
      {10, 8, "Each choice will", 10},
      {11, 8, "prompt you for an", 10},
      {12, 8, "input value. Once", 10},
      {13, 8, "the value is", 10},
      {14, 8, "entered, the", 10},
      {15, 8, "calculation will", 10},
      {16, 8, "be performed, an", 10},
      {17, 8, "answer given, and", 10},
      {18, 8, "you will be ", 10},
      {19, 8, "returned to this", 10},
      {20, 8, "this menu.", 10},
      {7, 28, " 1.) Convert BTU/hr to Watts ", 14},
      {8, 28, " 2.) Calculate Pumping Ratio", 14},
      {9, 28, " 3.) Convert BTU/m to HP    ", 14},
      {10, 28, " 4.) Convert HP to Kiolwatts", 14},
      {11, 28, " 5.) Convert Tons of Refrign. to BTU/m", 14},
      {12, 28, " 6.) Convert Tons of Refrign. to HP", 14},
      {13, 28, " 7.) Convert BTU/m to Kilowatts", 14},
      {14, 28, " 8.) Convert HP to BTU/m    ", 14},
      {15, 28, " 9.) Convert Celsius to Fahrenheit", 14},
      {16, 28, "10.) Quit and exit to DOS   ", 14},
      {22, 33, " Select by number", 6},
      {22, 62, "QTW Software", 6},
      {23, 29, " 1 2 3 4 5 6 7 8 9 or 10? ", 15},
      {22, 76, "T", 15},
  };
  for (const Placed& t : texts) {
    const int length = static_cast<int>(std::string_view(t.text).size());
    EXPECT_EQ(ReadText(page, t.row, t.column, length), t.text)
        << "row " << t.row << " column " << t.column;
    EXPECT_EQ(TextAttribute(page, t.row, t.column, length), t.attribute) << t.text;
  }
  // The frame's side lines at x 4 and 10 run through columns 1 and 2, and the help text starts at
  // column 8, so the blank check begins at column 3.
  EXPECT_EQ(ReadText(page, 8, 3, 3), "   ") << "no answer yet at row 8";
  EXPECT_FALSE(ReadCell(page, 8, 1)) << "the frame's side lines show in column 1";
  // The cursor mark waits after the prompt: a full block in the foreground.
  const auto mark = ReadCell(page, 23, 55);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->code, 219);

  // Boxes: the outer frame in white, the help column's boxes in yellow.
  for (int y : {4, 10, 32, 330, 335})
    EXPECT_EQ(CountPixels(page, 300, y, 300, y, 15), 1) << "y " << y;
  for (int x : {4, 10, 630, 635}) EXPECT_EQ(CountPixels(page, x, 200, x, 200, 15), 1) << "x " << x;
  // y 200 is in row 15, and these x values fall in columns 6, 7 and 26, just outside the help text
  // in columns 8 to 25.
  for (int x : {45, 50, 200, 205}) EXPECT_EQ(CountPixels(page, x, 200, x, 200, 14), 1) << "x " << x;
  EXPECT_EQ(CountPixels(page, 100, 55, 100, 55, 14), 1);
  EXPECT_EQ(CountPixels(page, 100, 300, 100, 300, 14), 1);

  // The logo: the lower circles are drawn after the letters and keep all their pixels there.
  const auto glyph_pixels = [](std::uint8_t code) {
    int count = 0;
    for (std::uint8_t bits : kFont[code]) count += __builtin_popcount(bits);
    return count;
  };
  EXPECT_FALSE(ReadCell(page, 23, 74)) << "circle pixels beside the Q";
  // Column 74 of row 23 starts at x 73 * 8 = 584 and y 22 * 14 = 308. The count must be greater
  // than the glyph's own: an equal count would mean that the cell holds the letter and nothing of
  // the circle.
  EXPECT_GT(CountPixels(page, 584, 308, 591, 321, 15), glyph_pixels('Q'));
  EXPECT_GT(CountPixels(page, 608, 308, 615, 321, 15), glyph_pixels('W'));
  EXPECT_EQ(CountPixels(page, 589, 300, 589, 300, 15), 1) << "the upper circle's left end";
  EXPECT_EQ(CountPixels(page, 600, 315, 600, 315, 15), 1) << "where the lower circles meet";
}

TEST(MenuScreen, UnlistedAnswerShowsAtRow8OnTheNextMenu) {
  for (const char* answer : {"0", "01", "11", "100", "1a", "2x", "A"}) {
    SCOPED_TRACE(answer);
    const auto run = RunProgram(std::string(answer) + "\r10\r\r");
    EXPECT_EQ(run.exit_status, 0);
    Snapshots shots(run.snapshots);
    shots.Next(23, 29, kMenuPrompt);
    // The first call stops at the menu drawn before the answer; without it, row 8 would be read
    // from a picture that has no answer yet.
    const Page& page = shots.Next(23, 29, kMenuPrompt);  // the menu again
    const int length = static_cast<int>(std::string_view(answer).size());
    EXPECT_EQ(ReadText(page, 8, 1, length), answer);
    EXPECT_EQ(TextAttribute(page, 8, 1, length), 14);
    EXPECT_EQ(ReadText(page, 23, 29, 26), " 1 2 3 4 5 6 7 8 9 or 10? ");
  }
}

TEST(MenuScreen, EmptyAnswerDrawsTheMenuAgain) {
  const auto run = RunProgram("\r10\r\r");
  EXPECT_EQ(run.exit_status, 0);
  Snapshots shots(run.snapshots);
  // The pictures are found by the title, not the prompt, so that the prompt's row is left for the
  // comparison below: 26 characters of prompt, the cursor mark and six blanks, with nothing
  // carried over from the empty answer.
  shots.Next(2, 32, " KRYVON CALCULATOR");
  EXPECT_EQ(ReadText(shots.Next(2, 32, " KRYVON CALCULATOR"), 23, 29, 33),
            " 1 2 3 4 5 6 7 8 9 or 10? \xdb      ");
}

// In character order "." and "-" come before "0", so "1." and "1-5" sort after "1" and before
// "10", while "11", "100" and "1a" from the unlisted answers sort after "10". The keys after the
// answer are a value, Enter at the continue prompt, and the way out.
TEST(MenuScreen, AnswersBetween1And10RunChoice1) {
  for (const char* answer : {"1.", "1-5", " 1 "}) {
    SCOPED_TRACE(answer);
    const auto run = RunProgram(std::string(answer) + "\r5\r\r10\r\r");
    EXPECT_EQ(run.exit_status, 0);
    Snapshots shots(run.snapshots);
    shots.Next(23, 29, kMenuPrompt);
    shots.Next(2, 28, "Converting BTU/hr To Watts");
  }
}

TEST(ContinuePrompt, AnswerShowsOnTheNextMenu) {
  const auto run = RunProgram("3\r1\rx\r10\r\r");
  Snapshots shots(run.snapshots);
  shots.Next(20, 25, "<<press any key to continue>> ? ");
  EXPECT_EQ(ReadText(shots.Next(23, 29, kMenuPrompt), 8, 1, 1), "x");
  // The same run with a bare Enter at the continue prompt: column 1 of row 8 must then still hold
  // the frame's line, which reads as no character.
  const auto again = RunProgram("3\r1\r\r10\r\r");
  Snapshots again_shots(again.snapshots);
  again_shots.Next(20, 25, "<<press any key to continue>> ? ");
  EXPECT_FALSE(ReadCell(again_shots.Next(23, 29, kMenuPrompt), 8, 1)) << "only the frame's line";
}

TEST(ClosingScreen, ShowsItsTextsAndEnds) {
  const auto run = RunProgram("10\rbye\r");
  EXPECT_EQ(run.exit_status, 0);
  Snapshots shots(run.snapshots);
  const Page& page = shots.Next(20, 25, " press any key when finished? ");
  EXPECT_EQ(ReadText(page, 7, 10, 35), " Thanks for using KRYVON ver. 2.00.");
  EXPECT_EQ(ReadText(page, 12, 20, 40), " Address your questions and comments to:");
  // The contact lines are settings of the build.
  const Placed contact[] = {{13, 33, KRYVON_CONTACT_NAME, 15},
                            {14, 28, KRYVON_CONTACT_ADDRESS1, 15},
                            {15, 26, KRYVON_CONTACT_ADDRESS2, 15}};
  for (const Placed& t : contact) {
    const int length = static_cast<int>(std::string_view(t.text).size());
    EXPECT_EQ(ReadText(page, t.row, t.column, length), t.text) << "row " << t.row;
    // The row's length counts the blanks before the text but none after it: a text of 10
    // characters at column 33 gives 32 + 10 = 42.
    EXPECT_EQ(RowText(page, t.row).size(), static_cast<std::size_t>(t.column - 1 + length))
        << "nothing after the text on row " << t.row;
  }
  EXPECT_EQ(TextAttribute(page, 7, 10, 35), 15);
  EXPECT_GT(CountPixels(page, 0, 0, 639, 349, 15), 0) << "the texts are white";
  EXPECT_EQ(ReadText(shots.Last(), 20, 25, 33), " press any key when finished? bye");
}

TEST(Endings, InputEndingAtTheMenuIsReported) {
  const auto run = RunProgram("");
  EXPECT_EQ(run.exit_status, 0);
  const Snapshots shots(run.snapshots);
  const Page& page = shots.Last();
  // The report starts on the row below the prompt, row 24, and its new line scrolls it up.
  const std::string report = ReadText(page, 23, 1, 62);
  EXPECT_EQ(report.substr(0, 53), "Input past end of file in module KRYVON2A at address ")
      << report;
  // The fixed words take 53 characters, so the address starts at index 53 and its colon stands at
  // 57, with four characters on either side in the 62 read. Their values are not compared.
  EXPECT_EQ(report[57], ':') << report;
  EXPECT_EQ(RowText(page, 24), "");
}

TEST(Endings, BreakAtTheMenu) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\x0310"
  // would be a single escape, not Ctrl-C and then "10".
  const auto run = RunProgram(
      "12\x03"
      "10\r\r");
  EXPECT_EQ(run.exit_status, 0);
  // The quit keys sent after the break must have no effect: had they been taken, the last picture
  // would be the closing screen.
  EXPECT_EQ(ReadText(Snapshots(run.snapshots).Last(), 23, 55, 9), "12*Break*");
}

TEST(Endings, BadDisplaySettingIsRefused) {
  const auto run = RunProgram("10\r\r", {"KRYVON_DISPLAY=fancy"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.standard_error.find("window, terminal, lines or none"), std::string::npos)
      << run.standard_error;
  // The setting is refused before any picture is taken, even though valid keys were waiting.
  EXPECT_TRUE(run.snapshots.empty());
}

TEST(Snapshots, UnwritableFolderIsReportedOnceAndChangesNothing) {
  // /proc takes no new folders, not even from root, so the failure does not depend on who runs the
  // tests.
  const auto run = RunProgram("10\r\r", {"KRYVON_SNAPSHOTS=/proc/kryvon-cannot-write"});
  EXPECT_EQ(run.exit_status, 0);
  const std::string& err = run.standard_error;
  const auto first = err.find("cannot write snapshots");
  ASSERT_NE(first, std::string::npos) << err;
  // The search resumes one character past the first report; this run has more than one picture to
  // write, so a report for each would be found here.
  EXPECT_EQ(err.find("cannot write snapshots", first + 1), std::string::npos) << err;
}

}  // namespace
}  // namespace kryvon
