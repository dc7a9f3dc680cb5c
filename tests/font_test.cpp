// SPDX-License-Identifier: MIT
#include "console/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/codepage.h"

namespace kryvon {
namespace {

// Checks the built-in bitmap font, indexed by code page 437 code, and the conversions between
// those codes and Unicode. A glyph is 14 bytes, one for each row from the top, with bit 7 as the
// leftmost pixel. The font tests look for properties a good table must have, such as filled
// halves, a common baseline, joining lines and mirrored pairs, with small helpers that measure one
// glyph or row. The code page tests run whole ranges of codes, then known pairs and characters
// that have no code.
constexpr std::size_t kRows = 14;

bool IsBlank(const Glyph& glyph) {
  for (std::uint8_t row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

std::uint8_t Mirrored(std::uint8_t row) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Bit n moves to bit 7 - n, so 0xF0 becomes 0x0F and 0x01 becomes 0x80.
    if ((row & (1 << bit)) != 0) out = static_cast<std::uint8_t>(out | (0x80 >> bit));
  }
  return out;
}

// First and last rows that hold any set pixel.
std::pair<int, int> InkRows(const Glyph& glyph) {
  // A blank glyph keeps -1 for both rows, which can never pass for a real row.
  int first = -1;
  int last = -1;
  for (std::size_t row = 0; row < kRows; ++row) {
    if (glyph[row] == 0) continue;
    // The first row is set once while the last is overwritten by each later inked row, so empty
    // rows inside a glyph do not end the search.
    if (first < 0) first = static_cast<int>(row);
    last = static_cast<int>(row);
  }
  return {first, last};
}

TEST(FontTest, BlockElementsFillTheirPartOfTheCell) {
  for (std::size_t row = 0; row < kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    // Half of 14 rows: 0 to 6 are the upper half and 7 to 13 the lower, so codes 220 and 223
    // together fill the cell without overlapping.
    const bool lower = row >= 7;
    EXPECT_EQ(kFont[219][row], 0xFF);                 // full block
    EXPECT_EQ(kFont[220][row], lower ? 0xFF : 0x00);  // lower half
    EXPECT_EQ(kFont[223][row], lower ? 0x00 : 0xFF);  // upper half
    EXPECT_EQ(kFont[221][row], 0xF0);                 // left half: bit 7 is the leftmost pixel
    EXPECT_EQ(kFont[222][row], 0x0F);                 // right half
  }
}

TEST(FontTest, OnlyCodes0And32And255AreBlankAndNoTwoGlyphsAreAlike) {
  for (int code = 0; code < 256; ++code) {
    const bool blank = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(IsBlank(kFont[static_cast<std::size_t>(code)]), blank) << "code " << code;
  }
  // A table shifted by one code, or two characters drawn from the same font glyph, shows up here.
  for (int a = 1; a < 255; ++a) {
    // Starting past a compares each pair once. Codes 0, 32 and 255 are left out because they are
    // all blank and so alike.
    for (int b = a + 1; b < 255; ++b) {
      if (a == 32 || b == 32) continue;
      EXPECT_NE(kFont[static_cast<std::size_t>(a)], kFont[static_cast<std::size_t>(b)])
          << "codes " << a << " and " << b;
    }
  }
}

// Capitals and digits stand on the baseline under row 10 with two empty rows above; descenders
// take rows 11 and 12, and row 13 stays empty so that text rows do not touch.
TEST(FontTest, CharactersSitOnTheBaseline) {
  struct Case {
    const char* characters;
    int first_row;
    int last_row;
  };
  // Rows count from 0 at the top. Q, i and j are in none of the lists, so nothing is expected of
  // their rows here.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 2, 10},
      {"bdfhklt", 2, 10},
      {"acemnorsuvwxz", 5, 10},
      {"gpqy", 5, 12},
  };
  for (const Case& c : cases) {
    for (const char* p = c.characters; *p != '\0'; ++p) {
      const auto [first, last] = InkRows(kFont[static_cast<unsigned char>(*p)]);
      EXPECT_EQ(first, c.first_row) << "'" << *p << "'";
      EXPECT_EQ(last, c.last_row) << "'" << *p << "'";
    }
  }
}

TEST(FontTest, LineCharactersJoinAcrossCells) {
  for (int code : {179, 186, 197, 206}) {  // │ ║ ┼ ╬
    EXPECT_NE(kFont[static_cast<std::size_t>(code)][0], 0) << "code " << code;
    // Equal first and last rows let a line run on in the same columns when the character is
    // repeated in the cell below.
    EXPECT_EQ(kFont[static_cast<std::size_t>(code)][0], kFont[static_cast<std::size_t>(code)][13])
        << "code " << code;
  }
  for (int code : {196, 205, 197, 206}) {  // ─ ═ ┼ ╬
    bool joins = false;
    for (std::uint8_t row : kFont[static_cast<std::size_t>(code)]) {
      // 0x81 picks the leftmost and rightmost pixels, and one row must have both: 0xFF passes,
      // while 0xF0 leaves 0x80 and does not.
      joins = joins || (row & 0x81) == 0x81;
    }
    EXPECT_TRUE(joins) << "code " << code << " has no row reaching both sides";
  }
}

TEST(FontTest, MirroredPairsAreMirrorImages) {
  const int pairs[][2] = {{'(', ')'}, {'[', ']'}, {'<', '>'}, {'{', '}'}, {218, 191},  // ┌ ┐
                          {192, 217},                                                  // └ ┘
                          {195, 180},                                                  // ├ ┤
                          {221, 222}};
  for (const auto& pair : pairs) {
    const Glyph& left = kFont[static_cast<std::size_t>(pair[0])];
    const Glyph& right = kFont[static_cast<std::size_t>(pair[1])];
    for (std::size_t row = 0; row < kRows; ++row) {
      // Pixels are compared row by row without any shift, so a pair must also be placed
      // symmetrically in the 8-pixel cell.
      EXPECT_EQ(Mirrored(left[row]), right[row]) << pair[0] << "/" << pair[1] << " row " << row;
    }
  }
}

TEST(CodePageTest, EveryCodeRoundTrips) {
  // Code 0 shows as a blank, the same character as code 32, so it comes back as 32.
  EXPECT_EQ(UnicodeFromCp437(0), U' ');
  EXPECT_EQ(Cp437FromUnicode(UnicodeFromCp437(0)), std::optional<std::uint8_t>(32));
  for (int code = 1; code < 256; ++code) {
    const char32_t character = UnicodeFromCp437(static_cast<std::uint8_t>(code));
    // Getting each code back also proves that no two codes from 1 to 255 share a character.
    EXPECT_EQ(Cp437FromUnicode(character), std::optional<std::uint8_t>(code)) << "code " << code;
  }
}

TEST(CodePageTest, ControlCodesShowAsGraphicSymbols) {
  for (int code = 1; code < 32; ++code) {
    // U+00A7, the section sign, is the lowest of these symbols, so a control code passed through
    // unchanged would fail.
    EXPECT_GE(UnicodeFromCp437(static_cast<std::uint8_t>(code)), U'\u00A7') << "code " << code;
  }
  // Code 127 is a control code outside the loop's range and has a picture too, the house.
  EXPECT_EQ(UnicodeFromCp437(127), U'\u2302');
}

TEST(CodePageTest, KnownCharacters) {
  struct Case {
    int code;
    char32_t character;
  };
  const Case cases[] = {
      {1, U'\u263A'},   {13, U'\u266A'},  {31, U'\u25BC'},  {65, U'A'},       {126, U'~'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'}, {158, U'\u20A7'}, {176, U'\u2591'},
      {201, U'\u2554'}, {219, U'\u2588'}, {224, U'\u03B1'}, {227, U'\u03C0'}, {249, U'\u2219'},
      {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  // Both directions are compared with fixed values, since a round trip alone would not notice two
  // codes swapped in both.
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeFromCp437(static_cast<std::uint8_t>(c.code)), c.character) << c.code;
    EXPECT_EQ(Cp437FromUnicode(c.character), std::optional<std::uint8_t>(c.code)) << c.code;
  }
}

TEST(CodePageTest, CharactersWithoutACode) {
  // The control characters have no code even though their numbers have pictures. U+03B2 is the
  // Greek beta, which must not be taken for the similar ß at code 225. The last two values are the
  // highest Unicode code point and one far beyond it, which the lookup must refuse as well.
  for (char32_t character : {U'\u0000', U'\u0009', U'\u001F', U'\u007F', U'\u0080', U'\u03B2',
                             U'\u4E2D', U'\uFFFD', U'\U0010FFFF', static_cast<char32_t>(~0u)}) {
    EXPECT_EQ(Cp437FromUnicode(character), std::nullopt)
        << "U+" << std::hex << static_cast<unsigned>(character);
  }
}

}  // namespace
}  // namespace kryvon
