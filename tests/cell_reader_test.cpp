// SPDX-License-Identifier: MIT
#include "platform/text/cell_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/text/codepage.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

class CellReaderTest : public ::testing::Test {
 protected:
  void Set(int x, int y, std::uint8_t attribute) { (*page_)[y * kScreenWidth + x] = attribute; }

  void PutGlyph(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    testing::PaintGlyph(*page_, row, column, code, attribute);
  }
  void XorGlyph(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    testing::XorGlyph(*page_, row, column, code, attribute);
  }

  CellGlyph Read(int row, int column) const { return ReadCellGlyph(*page_, row, column); }

  std::unique_ptr<Page> page_ = std::make_unique<Page>();
};

TEST_F(CellReaderTest, GlyphsInOneAttributeReadAsTheirCharacters) {
  struct Case {
    int row, column;
    std::uint8_t code, attribute;
    char32_t expected;
  };
  const Case cases[] = {
      {1, 1, 'A', 15, U'A'},      {2, 40, '7', 14, U'7'},   {25, 80, '=', 10, U'='},
      {12, 3, 'g', 6, U'g'},      {3, 5, '?', 1, U'?'},     {4, 6, 219, 15, U'\u2588'},
      {5, 7, 130, 14, U'\u00E9'}, {6, 8, 1, 15, U'\u263A'}, {7, 9, 196, 10, U'\u2500'},
  };
  for (const Case& c : cases) PutGlyph(c.row, c.column, c.code, c.attribute);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int(c.code));
    EXPECT_EQ(Read(c.row, c.column), (CellGlyph{c.expected, c.attribute}));
  }
}

TEST_F(CellReaderTest, EmptyCellsAndBlankGlyphsAreBlanks) {
  PutGlyph(1, 2, ' ', 15);
  PutGlyph(1, 3, 255, 14);
  PutGlyph(1, 4, 0, 14);
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(Read(1, column), (CellGlyph{U' ', 0}));
}

TEST_F(CellReaderTest, BoxLinesReadAsBraille) {
  // A box's top edge at y 4 crosses cell (1, 2) in its second dot row; its left edge at x 12
  // runs down the right half of the same column of cells to y 33.
  for (int x = 12; x < 24; ++x) Set(x, 4, 14);
  for (int y = 4; y < 34; ++y) Set(12, y, 14);
  EXPECT_EQ(Read(1, 2), (CellGlyph{U'\u28B0', 14}));  // corner: dots 5, 6 and 8
  EXPECT_EQ(Read(1, 3), (CellGlyph{U'\u2812', 14}));  // horizontal: dots 2 and 5
  EXPECT_EQ(Read(2, 2), (CellGlyph{U'\u28B8', 14}));  // vertical: dots 4, 5, 6, 8
  EXPECT_EQ(Read(3, 2), (CellGlyph{U'\u2818', 14}));  // ends at y 33: dots 4 and 5
}

// The same pixels in the four forms: a box's corner, edges, two parallel edges, the end of a
// line, a speck of a circle, an arc, and a glyph (a character in every form).
TEST_F(CellReaderTest, CellFormsReadBoxesAsChosen) {
  for (int x = 12; x < 40; ++x) Set(x, 4, 14);   // top edge, row 1
  for (int y = 4; y < 34; ++y) Set(12, y, 14);   // left edge, column 2, to y 33
  for (int y = 14; y < 28; ++y) Set(35, y, 10);  // two parallel edges in row 2, column 5
  for (int y = 14; y < 28; ++y) Set(38, y, 10);
  Set(8 * 9 + 1, 14 * 4 + 0, 10);  // a speck: two pixels in row 5, column 10
  Set(8 * 9 + 6, 14 * 4 + 8, 10);
  for (int x = 0; x < 6; ++x) Set(8 * 11 + x + 1, 14 * 5 + x / 2 + 5, 6);  // a flat arc
  for (int y = 0; y < 6; ++y) Set(8 * 12 + y / 3 + 2, 14 * 5 + y + 3, 6);  // a steep arc
  PutGlyph(7, 7, 'A', 15);

  struct Case {
    int row, column;
    char32_t braille;
    char ascii;
    char32_t box;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {1, 2, U'\u28B0', '+', U'┌', 14}, {1, 3, U'\u2812', '-', U'─', 14},
      {2, 2, U'\u28B8', '|', U'│', 14}, {3, 2, U'\u2818', '|', U'|', 14},
      {2, 5, U'\u28FF', '|', U'|', 10}, {5, 10, U'\u2821', ' ', U' ', 10},
      {6, 12, U'\u2832', '-', U'-', 6}, {6, 13, U'\u2806', '|', U'|', 6},
      {7, 7, U'A', 'A', U'A', 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(ReadCellGlyph(*page_, c.row, c.column, CellForm::Braille),
              (CellGlyph{c.braille, c.attribute}));
    const CellGlyph ascii = ReadCellGlyph(*page_, c.row, c.column, CellForm::Ascii);
    EXPECT_EQ(ascii, (CellGlyph{static_cast<char32_t>(c.ascii),
                                c.ascii == ' ' ? std::uint8_t{0} : c.attribute}));
    EXPECT_EQ(ReadCellGlyph(*page_, c.row, c.column, CellForm::Box),
              (CellGlyph{c.box, c.box == U' ' ? std::uint8_t{0} : c.attribute}));
    const CellGlyph blank = ReadCellGlyph(*page_, c.row, c.column, CellForm::Blank);
    EXPECT_EQ(blank, c.braille == U'A' ? (CellGlyph{U'A', 15}) : (CellGlyph{U' ', 0}));
  }
  EXPECT_EQ(ReadRowText(*page_, 1, CursorMark{}, CellForm::Ascii), " +---");
  EXPECT_EQ(ReadRowText(*page_, 1, CursorMark{}, CellForm::Box), " ┌───");
  EXPECT_EQ(ReadRowText(*page_, 1, CursorMark{}, CellForm::Blank), "");
  EXPECT_EQ(ReadRowText(*page_, 7, CursorMark{}, CellForm::Blank), "      A");
}

// In the ASCII form a glyph reads as its nearest ASCII character: the letter without its accent,
// box drawing as +, - and |, blocks as #.
TEST_F(CellReaderTest, AsciiFormReadsGlyphsAsTheirNearestCharacter) {
  struct Case {
    std::uint8_t code;
    char32_t ascii;
  };
  const Case cases[] = {{'A', U'A'}, {130, U'e'}, {196, U'-'}, {186, U'|'}, {201, U'+'},
                        {219, U'#'}, {1, U'o'},   {225, U'B'}, {24, U'^'},  {171, U'%'}};
  int column = 1;
  for (const Case& c : cases) PutGlyph(9, column++, c.code, 14);
  column = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int(c.code));
    EXPECT_EQ(ReadCellGlyph(*page_, 9, column, CellForm::Ascii), (CellGlyph{c.ascii, 14}));
    EXPECT_EQ(ReadCellGlyph(*page_, 9, column, CellForm::Braille),
              (CellGlyph{UnicodeFromCp437(c.code), 14}));
    ++column;
  }
  for (int code = 0; code < 256; ++code) {
    const char nearest = NearestAscii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(nearest >= ' ' && nearest <= '~') << "code " << code;
  }
}

// Straight lines in the box form: single corners, tees and a cross; a side crossed by two strokes
// in one cell is a double line, alone or with single lines across it; box-drawing glyphs as
// themselves and other glyphs as in the ASCII form.
TEST_F(CellReaderTest, BoxFormReadsLinesAsTheBoxDrawingCharacterOfTheirShape) {
  auto across = [this](int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) Set(x, y, 14);
  };
  auto down = [this](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) Set(x, y, 14);
  };
  // Single: a box from cell (2, 2) to (5, 8), cut across in row 3 and down in column 5.
  across(12, 60, 18), across(12, 60, 60), across(12, 60, 32);
  down(12, 18, 60), down(60, 18, 60), down(36, 18, 60);
  // Two lines across row 8 from column 13 to 25, single lines down from its ends.
  across(100, 196, 102), across(100, 196, 106);
  down(100, 102, 150), down(196, 102, 150);
  // A double box from cell (11, 30) to (15, 37): two strokes in each side's cells.
  across(234, 293, 142), across(234, 293, 201), down(234, 142, 201), down(293, 142, 201);
  across(237, 290, 145), across(237, 290, 198), down(237, 145, 198), down(290, 145, 198);
  // A single line down through the double box's top side.
  down(260, 100, 170);
  PutGlyph(20, 1, 201, 15);
  PutGlyph(20, 2, 130, 15);

  struct Case {
    int row, column;
    char32_t box;
  };
  const Case cases[] = {
      {2, 2, U'┌'},   {2, 5, U'┬'},   {2, 8, U'┐'},   {3, 2, U'├'},   {3, 5, U'┼'},
      {3, 8, U'┤'},   {4, 2, U'│'},   {5, 2, U'└'},   {5, 5, U'┴'},   {5, 8, U'┘'},
      {3, 3, U'─'},   {8, 13, U'╒'},  {8, 18, U'═'},  {8, 25, U'╕'},  {9, 13, U'│'},
      {11, 30, U'╔'}, {11, 37, U'╗'}, {13, 30, U'║'}, {15, 30, U'╚'}, {15, 37, U'╝'},
      {11, 33, U'╪'}, {12, 33, U'│'}, {15, 33, U'═'}, {20, 1, U'╔'},  {20, 2, U'e'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(ReadCellGlyph(*page_, c.row, c.column, CellForm::Box).character, c.box);
  }
}

TEST(CellFormNames, NameTheFourForms) {
  EXPECT_EQ(CellFormNamed("box"), CellForm::Box);
  EXPECT_EQ(CellFormNamed("braille"), CellForm::Braille);
  EXPECT_EQ(CellFormNamed("ascii"), CellForm::Ascii);
  EXPECT_EQ(CellFormNamed("blank"), CellForm::Blank);
  for (const char* other : {"", "Braille", "ASCII", "none", "blanks", "ascii "}) {
    EXPECT_EQ(CellFormNamed(other), std::nullopt) << other;
  }
}

TEST_F(CellReaderTest, CirclePixelsReadAsBrailleInTheirColour) {
  // A few pixels of an arc: top-left corner, one in the third row block right, one bottom right.
  Set(8 * 9 + 1, 14 * 4 + 0, 10);
  Set(8 * 9 + 6, 14 * 4 + 8, 10);
  Set(8 * 9 + 7, 14 * 4 + 13, 10);
  EXPECT_EQ(Read(5, 10), (CellGlyph{U'\u28A1', 10}));  // dots 1, 6 and 8
}

TEST_F(CellReaderTest, GlyphCutByALineReadsAsBrailleInTheMajorityColour) {
  PutGlyph(3, 3, 'A', 15);
  for (int x = 16; x < 24; ++x) Set(x, 28 + 4, 14);
  // 'A' with its row 4 filled: dots 1, 2, 3, 5 and 6; 31 pixels in 15 against 8 in 14.
  EXPECT_EQ(Read(3, 3), (CellGlyph{U'\u2837', 15}));

  // Fewer glyph pixels than line pixels: the line's colour.
  PutGlyph(4, 3, '.', 15);
  for (int x = 16; x < 24; ++x) Set(x, 42 + 2, 6);
  EXPECT_EQ(Read(4, 3).attribute, 6);
  EXPECT_NE(Read(4, 3).character, U'.');
}

TEST_F(CellReaderTest, GlyphInTwoAttributesIsNoCharacter) {
  PutGlyph(2, 2, 'H', 15);
  Set(8 + 0, 14 + 3, 14);  // one pixel of the H's left stem in another colour
  const CellGlyph glyph = Read(2, 2);
  EXPECT_GE(glyph.character, U'\u2800');
  EXPECT_LE(glyph.character, U'\u28FF');
  EXPECT_EQ(glyph.attribute, 15);
}

TEST_F(CellReaderTest, TheCursorMarkIsTakenOutOfItsCellOnly) {
  struct Case {
    bool insert;
    std::uint8_t glyph_attribute, mark_attribute;
  };
  for (const Case c :
       {Case{false, 15, 15}, Case{true, 15, 15}, Case{false, 14, 15}, Case{true, 10, 14}}) {
    SCOPED_TRACE(::testing::Message()
                 << "insert " << c.insert << " mark " << int(c.mark_attribute));
    page_ = std::make_unique<Page>();
    PutGlyph(10, 20, 'K', c.glyph_attribute);
    PutGlyph(10, 21, 'K', c.glyph_attribute);
    XorGlyph(10, 20, c.insert ? 220 : 219, c.mark_attribute);
    const CursorMark mark{true, 10, 20, c.insert, c.mark_attribute};
    EXPECT_NE(Read(10, 20).character, U'K');
    EXPECT_EQ(ReadCellGlyph(*page_, 10, 20, mark), (CellGlyph{U'K', c.glyph_attribute}));
    EXPECT_EQ(ReadCellGlyph(*page_, 10, 21, mark), (CellGlyph{U'K', c.glyph_attribute}));
    CursorMark hidden = mark;
    hidden.shown = false;
    EXPECT_EQ(ReadCellGlyph(*page_, 10, 20, hidden), Read(10, 20));
  }

  // On an empty cell at the end of the line the mark reads as the blank under it.
  XorGlyph(1, 1, 219, 15);
  EXPECT_EQ(Read(1, 1), (CellGlyph{U'\u2588', 15}));
  EXPECT_EQ(ReadCellGlyph(*page_, 1, 1, CursorMark{true, 1, 1, false, 15}), (CellGlyph{U' ', 0}));
}

}  // namespace
}  // namespace kryvon
