// SPDX-License-Identifier: MIT
// What a terminal can show for one text cell of the graphics screen: a character where the cell
// holds exactly one glyph; otherwise, in the cell form chosen, a braille pattern that approximates
// its pixels, a box-drawing or ASCII line character, or a blank.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/presentation.h"
#include "console/types.h"
#include "platform/text/cell_form.h"

namespace kryvon {

struct CellGlyph {
  char32_t character = U' ';
  std::uint8_t attribute = 0;  // the colour of the cell's set pixels; 0 for a blank cell
  friend constexpr bool operator==(const CellGlyph&, const CellGlyph&) = default;
};

// The 8 x 14 attributes of one cell, row by row.
using CellPixels = std::array<std::uint8_t, kCellWidth * kCellHeight>;

// Which set pixels of a cell's edges go on in the cell beyond that edge: bit y of `left` and
// `right`, bit x of `up` and `down`.
struct CellEdges {
  std::uint16_t left = 0, right = 0;
  std::uint8_t up = 0, down = 0;
  friend constexpr bool operator==(const CellEdges&, const CellEdges&) = default;
};

// The nearest printable ASCII character to a code page 437 character: itself for 32 to 126, the
// letter without its accent, '+', '-' and '|' for box drawing, '#' for blocks and shades. In the
// ASCII form every glyph reads as this.
char NearestAscii(std::uint8_t code);

CellPixels CopyCell(const Page& page, int row, int column);

// The box-drawing character (U+2500 to U+256C, single and double lines) of a cell whose set
// pixels are all on straight strokes that go on into a neighbouring cell across `edges` and meet
// where they end inside the cell; 0 for any other cell. A side crossed by two strokes or more is
// a double line; the two sides of a line take the heavier of their weights.
char32_t BoxCharacter(const CellPixels& cell, const CellEdges& edges);

// A cell whose set pixels are one glyph of the font in one attribute is that glyph's character
// (code page 437 shown as Unicode); an empty cell is a blank; any other cell reads in `form`: the
// braille pattern whose 2 x 4 dots stand for its 4-pixel-wide blocks of rows 0-2, 3-6, 7-10 and
// 11-13, or its ASCII shape, in the attribute that most of its set pixels hold; or a blank.
// Taken alone (in the box form: every stroke that reaches an edge goes on beyond it).
CellGlyph ReadCellGlyph(const CellPixels& cell, CellForm form = CellForm::Braille);
// Row 1..25, column 1..80; in the box form with its neighbours.
CellGlyph ReadCellGlyph(const Page& page, int row, int column, CellForm form = CellForm::Braille);

// The cell as it reads without the editor's cursor mark, when the mark stands on it.
CellGlyph ReadCellGlyph(const Page& page, int row, int column, const CursorMark& mark,
                        CellForm form = CellForm::Braille);

// The ASCII character that draws a no-glyph cell: '-' for a horizontal stroke, '|' for a vertical
// one, '+' where both meet or the shape has no clear direction, a blank for one or two pixels.
char AsciiShape(const CellPixels& cell);

// One row (1..25) as UTF-8 text, without the cursor mark and without trailing blanks.
std::string ReadRowText(const Page& page, int row, const CursorMark& mark, CellForm form);

// What a row of a frame holds, kept to tell at a later frame whether the row holds it still: what
// was written to its cells and what was drawn on it, or, where the screen no longer knows what was
// drawn, the pixels of its drawn cells, kept apart: most rows are known by their steps.
class RowContent {
 public:
  // `neighbours`: the drawn cells read with the pixels next to them in the rows above and below,
  // as the box form reads them.
  void Keep(const FrameView& frame, int row, bool neighbours);
  bool Same(const FrameView& frame, int row) const;  // only after a Keep
  // Whether the row's drawn cells were drawn by the same steps as the row kept, where they read
  // alone: then each cell drawn in both reads alike. Only after a Keep.
  bool DrawnAlike(const FrameView& frame, int row) const {
    return by_steps_ && !neighbours_ && drawn_[0].SameAs(frame.Drawn(row));
  }

 private:
  // Of a drawn cell: the bottom pixel line of the cell above and the top one of the cell below.
  static std::uint64_t Beside(const FrameView& frame, int row, int column);
  // The rows that the row reads with: itself, and with neighbours the rows above and below.
  int FirstRow(int row) const { return neighbours_ && row > 1 ? row - 1 : row; }
  int LastRow(int row) const { return neighbours_ && row < kRows ? row + 1 : row; }

  bool neighbours_;
  bool by_steps_;  // the rows compared by what was written and drawn; else by their pixels
  std::array<std::array<CellWritten, kColumns>, 3> written_;  // from FirstRow on
  std::array<DrawnSteps, 3> drawn_;
  // Of the row's drawn cells, by their order in the row, when compared by pixels.
  struct DrawnPixels {
    std::array<CellLines, kColumns> lines;
    std::array<std::uint64_t, kColumns> beside;
    std::array<std::uint8_t, kColumns> columns;
    int count;
  };
  std::unique_ptr<DrawnPixels> pixels_;  // made when first needed
};

// Reads the cells of frames as ReadCellGlyph does, at the speed of what was written: a cell that
// holds one written glyph is read without looking at its pixels, and the others are matched once
// and kept by their content (and by their place, for the next frame).
class CellReader {
 public:
  explicit CellReader(CellForm form);
  // The cell as it reads without the editor's cursor mark.
  CellGlyph Read(const FrameView& frame, int row, int column) {
    const CellWritten written = frame.Written(row, column);
    const CursorMark& mark = frame.mark();
    if (written == kDrawnCell || (mark.shown && mark.row == row && mark.column == column))
      return ReadPixels(frame, row, column);
    if (written == kBlankCell) return CellGlyph{U' ', 0};
    const char32_t character = characters_[GlyphCode(written)];
    const std::uint8_t attribute = GlyphAttribute(written);
    if (character == U' ' || attribute == 0) return CellGlyph{U' ', 0};
    return CellGlyph{character, attribute};
  }
  // The row's characters as UTF-8, trailing blanks removed.
  void ReadRowText(const FrameView& frame, int row, std::string& text);
  // Whether a cell reads with its neighbours' pixels, so a row with the rows next to it.
  bool ReadsNeighbours() const { return form_ == CellForm::Box; }

 private:
  // A drawn cell's pixels and, in the box form, what goes on beyond its edges.
  struct Content {
    CellLines lines;
    CellEdges edges;
    friend bool operator==(const Content&, const Content&) = default;
  };
  struct ContentHash {
    std::size_t operator()(const Content& content) const;
  };
  // A character as UTF-8.
  struct Utf8 {
    std::array<char, 4> bytes;
    std::uint8_t size;
  };
  struct Matched {
    Content content;
    char32_t character;
    std::uint8_t attribute;
    Utf8 text;
  };
  CellGlyph ReadPixels(const FrameView& frame, int row, int column) {
    const Matched& matched = MatchAt(frame, row, column);
    return CellGlyph{matched.character, matched.attribute};
  }
  static Utf8 Utf8Of(char32_t character);
  const Matched& MatchAt(const FrameView& frame, int row, int column);
  const Matched& Match(const Content& content, std::size_t place);

  CellForm form_;
  // A row as it was read, and its text.
  struct RowRead {
    // Made when the slot is first kept: each is large, and most slots of most rows never are.
    std::unique_ptr<RowContent> content;
    CursorMark mark;            // on the row, or not shown: the text is without it
    std::uint64_t made_by = 0;  // as the screen knows the row (and those it reads with), or 0
    std::string text;
    // What its drawn cells read as, without the mark, in the columns `drawn_read` says.
    std::array<Utf8, kColumns> drawn_text;
    std::bitset<kColumns> drawn_read;
  };

  // What each code written as a glyph reads as (a blank for the codes without set pixels).
  const std::array<char32_t, 256>& characters_;
  std::array<Utf8, 256> texts_{};
  // The contents matched, and where each of them is in the list.
  std::vector<Matched> matched_list_;
  std::unordered_map<Content, std::uint16_t, ContentHash> matched_;
  // For each place the last two contents matched there, by their place in the list: screens that
  // take turns hit them. Left unset until used (kept_ says which are).
  std::array<std::array<std::uint16_t, 2>, kColumns * kRows> last_matched_;
  // For each place: bit 0 and bit 1 for the two kept contents, bit 2 for the older of them.
  std::array<std::uint8_t, kColumns * kRows> kept_{};
  // For each row the contents read there last: the screens of a calculation take turns (the
  // menu, the entry, the result), and most rows of each come again. The one read longest ago
  // goes first, so that the screens that come back stay while one-off contents pass through.
  static constexpr int kRowsKept = 4;
  std::array<std::array<RowRead, kRowsKept>, kRows> rows_read_;
  std::array<std::uint8_t, kRows> rows_kept_{};  // which of them hold a row read
  std::array<std::array<std::uint64_t, kRowsKept>, kRows> rows_used_{};  // when last read
  std::uint64_t reads_ = 0;
  std::array<std::uint8_t, kRows> rows_last_{};  // the one read or kept last
};

}  // namespace kryvon
