// SPDX-License-Identifier: MIT
#include "platform/text/cell_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "console/font.h"
#include "platform/text/codepage.h"

namespace kryvon {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalfBlock = 220;
// The first pixel row of each braille dot row.
constexpr std::array<int, 5> kDotRowStart = {0, 3, 7, 11, kCellHeight};
constexpr std::size_t kMatchedLimit = 4096;

// Shape -> code; where codes share a shape, printable ASCII wins, then 127..255, then 0..31. An
// open-addressed table of the 256 glyphs: it is built at start-up and asked for every cell matched.
class ShapeIndex {
 public:
  ShapeIndex() {
    codes_.fill(kNone);
    for (int code = 32; code < 256; ++code) Add(static_cast<std::uint8_t>(code));
    for (int code = 0; code < 32; ++code) Add(static_cast<std::uint8_t>(code));
  }
  // The code whose glyph has this shape, if any.
  std::optional<std::uint8_t> Find(const Glyph& shape) const {
    for (std::size_t slot = SlotOf(shape);; slot = (slot + 1) % kSlots) {
      const std::int16_t code = codes_[slot];
      if (code == kNone) return std::nullopt;
      if (kFont[static_cast<std::size_t>(code)] == shape) return static_cast<std::uint8_t>(code);
    }
  }

 private:
  static constexpr std::size_t kSlots = 512;  // twice the glyphs: probes stay short
  static constexpr std::int16_t kNone = -1;
  static std::size_t SlotOf(const Glyph& shape) {
    std::uint64_t first = 0, rest = 0;
    std::memcpy(&first, shape.data(), sizeof first);
    std::memcpy(&rest, shape.data() + sizeof first, shape.size() - sizeof first);
    const std::uint64_t hash = (first ^ (rest * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(hash >> 55);  // the top 9 bits: 0..511
  }
  // The first code added keeps its shape.
  void Add(std::uint8_t code) {
    const Glyph& shape = kFont[code];
    std::size_t slot = SlotOf(shape);
    for (; codes_[slot] != kNone; slot = (slot + 1) % kSlots) {
      if (kFont[static_cast<std::size_t>(codes_[slot])] == shape) return;
    }
    codes_[slot] = code;
  }

  std::array<std::int16_t, kSlots> codes_;
};

const ShapeIndex& Shapes() {
  static const ShapeIndex index;
  return index;
}

// The attribute that most of the cell's set pixels hold; 0 for an empty cell.
std::uint8_t MajorityAttribute(const CellPixels& cell) {
  std::array<int, 16> counts{};
  for (const std::uint8_t pixel : cell) ++counts[pixel & 15];
  counts[0] = 0;
  std::uint8_t attribute = 0;
  for (int candidate = 1; candidate < 16; ++candidate) {
    if (counts[candidate] > counts[attribute]) attribute = static_cast<std::uint8_t>(candidate);
  }
  return attribute;
}

char32_t Braille(const CellPixels& cell) {
  // Dots 1-3 and 7 down the left half, 4-6 and 8 down the right half.
  static constexpr std::array<std::array<int, 2>, 4> kDotBit = {{{0, 3}, {1, 4}, {2, 5}, {6, 7}}};
  unsigned dots = 0;
  for (int dot_row = 0; dot_row < 4; ++dot_row) {
    for (int y = kDotRowStart[dot_row]; y < kDotRowStart[dot_row + 1]; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if ((cell[y * kCellWidth + x] & 15) != 0) dots |= 1u << kDotBit[dot_row][x / 4];
      }
    }
  }
  return static_cast<char32_t>(0x2800 + dots);
}

CellGlyph NoGlyph(const CellPixels& cell, const CellEdges& edges, CellForm form) {
  switch (form) {
    case CellForm::Braille:
      return CellGlyph{Braille(cell), MajorityAttribute(cell)};
    case CellForm::Box:
      if (const char32_t box = BoxCharacter(cell, edges); box != 0)
        return CellGlyph{box, MajorityAttribute(cell)};
      [[fallthrough]];
    case CellForm::Ascii:
      if (const char shape = AsciiShape(cell); shape != ' ') {
        return CellGlyph{static_cast<char32_t>(shape), MajorityAttribute(cell)};
      }
      break;
    case CellForm::Blank:
      break;
  }
  return CellGlyph{U' ', 0};
}

// The character a glyph of `code` reads as in `form`.
char32_t GlyphCharacter(std::uint8_t code, CellForm form) {
  constexpr std::uint8_t kFirstBoxGlyph = 179, kLastBoxGlyph = 218;
  switch (form) {
    case CellForm::Ascii:
      return static_cast<char32_t>(NearestAscii(code));
    case CellForm::Box:
      return code >= kFirstBoxGlyph && code <= kLastBoxGlyph
                 ? UnicodeFromCp437(code)
                 : static_cast<char32_t>(NearestAscii(code));
    case CellForm::Braille:
    case CellForm::Blank:
      break;
  }
  return UnicodeFromCp437(code);
}

// The edges of a cell taken alone: every set pixel on an edge goes on beyond it.
CellEdges AllEdges(const CellPixels& cell) {
  CellEdges edges;
  for (int y = 0; y < kCellHeight; ++y) {
    if (cell[y * kCellWidth] & 15) edges.left = static_cast<std::uint16_t>(edges.left | 1 << y);
    if (cell[y * kCellWidth + kCellWidth - 1] & 15)
      edges.right = static_cast<std::uint16_t>(edges.right | 1 << y);
  }
  for (int x = 0; x < kCellWidth; ++x) {
    if (cell[x] & 15) edges.up = static_cast<std::uint8_t>(edges.up | 1 << x);
    if (cell[(kCellHeight - 1) * kCellWidth + x] & 15)
      edges.down = static_cast<std::uint8_t>(edges.down | 1 << x);
  }
  return edges;
}

// Pixels of a cell as a bit mask of each line, bit x for column x.
std::uint8_t ColumnBits(std::uint32_t line) {
  std::uint8_t bits = 0;
  for (int x = 0; x < kCellWidth; ++x) {
    if ((line >> (4 * x)) & 0xF) bits = static_cast<std::uint8_t>(bits | 1 << x);
  }
  return bits;
}

// The edges of a cell whose pixel lines are `lines`, beside the cells `left`, `right`, `up` and
// `down` (nothing where the screen ends).
CellEdges EdgesBeside(const CellLines& lines, const CellLines* left, const CellLines* right,
                      const CellLines* up, const CellLines* down) {
  CellEdges edges;
  for (int y = 0; y < kCellHeight; ++y) {
    const std::uint8_t bits = ColumnBits(lines[y]);
    if ((bits & 1) && left && (ColumnBits((*left)[y]) & 0x80))
      edges.left = static_cast<std::uint16_t>(edges.left | 1 << y);
    if ((bits & 0x80) && right && (ColumnBits((*right)[y]) & 1))
      edges.right = static_cast<std::uint16_t>(edges.right | 1 << y);
  }
  if (up) edges.up = ColumnBits(lines[0]) & ColumnBits((*up)[kCellHeight - 1]);
  if (down) edges.down = ColumnBits(lines[kCellHeight - 1]) & ColumnBits((*down)[0]);
  return edges;
}

CellLines LinesOf(const CellPixels& cell) {
  CellLines lines{};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x)
      lines[y] |= std::uint32_t{cell[static_cast<std::size_t>(y * kCellWidth + x)] & 15u}
                  << (4 * x);
  }
  return lines;
}

CellEdges PageEdges(const Page& page, int row, int column, const CellLines& lines) {
  std::optional<CellLines> beside[4];
  auto at = [&page, &beside](int index, int r, int c) -> const CellLines* {
    if (r < 1 || r > kRows || c < 1 || c > kColumns) return nullptr;
    beside[index] = LinesOf(CopyCell(page, r, c));
    return &*beside[index];
  };
  return EdgesBeside(lines, at(0, row, column - 1), at(1, row, column + 1), at(2, row - 1, column),
                     at(3, row + 1, column));
}

// How many strokes cross a side: runs of set bits, 2 for two or more.
int Weight(unsigned bits) {
  int runs = 0;
  for (unsigned previous = 0; bits != 0; bits >>= 1) {
    if ((bits & 1) && !previous) ++runs;
    previous = bits & 1;
  }
  return std::min(runs, 2);
}

// What each code written as a glyph reads as: its shape looked up once, for each form.
const std::array<char32_t, 256>& WrittenCharacters(CellForm form) {
  static const auto tables = [] {
    std::array<std::array<char32_t, 256>, 4> forms{};
    const ShapeIndex& index = Shapes();
    for (int each = 0; each < 256; ++each) {
      const Glyph& shape = kFont[each];
      const bool empty =
          std::all_of(shape.begin(), shape.end(), [](auto bits) { return bits == 0; });
      const std::uint8_t code = empty ? 0 : *index.Find(shape);
      for (const CellForm one :
           {CellForm::Braille, CellForm::Ascii, CellForm::Blank, CellForm::Box}) {
        forms[static_cast<std::size_t>(one)][static_cast<std::size_t>(each)] =
            empty ? U' ' : GlyphCharacter(code, one);
      }
    }
    return forms;
  }();
  return tables[static_cast<std::size_t>(form)];
}

CellPixels PixelsOf(const CellLines& lines) {
  CellPixels cell{};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x)
      cell[static_cast<std::size_t>(y * kCellWidth + x)] =
          static_cast<std::uint8_t>((lines[y] >> (4 * x)) & 0xF);
  }
  return cell;
}

}  // namespace

char NearestAscii(std::uint8_t code) {
  // 0-31, then 127-255; printable ASCII stands for itself.
  static constexpr std::string_view kControls = " oo*****ooooodd*><|!PS-|^v><L-^v";
  static constexpr std::string_view kHigh =
      "^"                                   // 127
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"    // 128-159
      "aiounNao?--%%!<>"                    // 160-175
      "###|++++++|+++++++++-++++++++-++++"  // 176-209
      "+++++++++#####"                      // 210-223
      "aBGnEoutOOOd8oen=+><||/~o..vn2# ";   // 224-255
  static_assert(kControls.size() == 32 && kHigh.size() == 129);
  if (code < 32) return kControls[code];
  if (code < 127) return static_cast<char>(code);
  return kHigh[code - 127];
}

char32_t BoxCharacter(const CellPixels& cell, const CellEdges& edges) {
  auto set = [&cell](int x, int y) { return (cell[y * kCellWidth + x] & 15) != 0; };
  // A straight run of set pixels from an edge inwards: across (x fixed) or down (y fixed) the
  // cell, from `from` to `to` along it.
  struct Run {
    bool horizontal;
    int at, from, to;
  };
  std::array<Run, 2 * (kCellWidth + kCellHeight)> runs;
  std::size_t run_count = 0;
  std::array<bool, kCellWidth * kCellHeight> on_run{};
  auto walk = [&](bool horizontal, int at, int from, int step) {
    const int length = horizontal ? kCellWidth : kCellHeight;
    int to = from;
    while (to + step >= 0 && to + step < length &&
           (horizontal ? set(to + step, at) : set(at, to + step)))
      to += step;
    for (int along = std::min(from, to); along <= std::max(from, to); ++along)
      on_run[static_cast<std::size_t>(horizontal ? at * kCellWidth + along
                                                 : along * kCellWidth + at)] = true;
    runs[run_count++] = {horizontal, at, from, to};
  };
  for (int y = 0; y < kCellHeight; ++y) {
    if (edges.left >> y & 1) walk(true, y, 0, 1);
    if (edges.right >> y & 1) walk(true, y, kCellWidth - 1, -1);
  }
  for (int x = 0; x < kCellWidth; ++x) {
    if (edges.up >> x & 1) walk(false, x, 0, 1);
    if (edges.down >> x & 1) walk(false, x, kCellHeight - 1, -1);
  }
  if (run_count == 0) return 0;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      if (set(x, y) && !on_run[static_cast<std::size_t>(y * kCellWidth + x)]) return 0;
    }
  }
  // A run that ends inside the cell ends on a run across it (a corner, a tee).
  const Run* const first = runs.data();
  const Run* const last = first + run_count;
  for (const Run& run : std::span(first, last)) {
    const int length = run.horizontal ? kCellWidth : kCellHeight;
    if (std::abs(run.to - run.from) == length - 1) continue;
    const bool met = std::any_of(first, last, [&run](const Run& other) {
      return other.horizontal != run.horizontal && other.at == run.to &&
             std::min(other.from, other.to) <= run.at && run.at <= std::max(other.from, other.to);
    });
    if (!met) return 0;
  }
  const int left = Weight(edges.left), right = Weight(edges.right);
  const int up = Weight(edges.up), down = Weight(edges.down);
  const int across = std::max(left, right), upright = std::max(up, down);
  // By the sides: bit 0 up, 1 down, 2 left, 3 right; then by the weights (across, upright):
  // single-single, double-single, single-double, double-double.
  static constexpr std::array<std::array<char32_t, 4>, 16> kShapes = {{
      {0, 0, 0, 0},              // none
      {U'│', U'│', U'║', U'║'},  // up
      {U'│', U'│', U'║', U'║'},  // down
      {U'│', U'│', U'║', U'║'},  // up, down
      {U'─', U'═', U'─', U'═'},  // left
      {U'┘', U'╛', U'╜', U'╝'},  // up, left
      {U'┐', U'╕', U'╖', U'╗'},  // down, left
      {U'┤', U'╡', U'╢', U'╣'},  // up, down, left
      {U'─', U'═', U'─', U'═'},  // right
      {U'└', U'╘', U'╙', U'╚'},  // up, right
      {U'┌', U'╒', U'╓', U'╔'},  // down, right
      {U'├', U'╞', U'╟', U'╠'},  // up, down, right
      {U'─', U'═', U'─', U'═'},  // left, right
      {U'┴', U'╧', U'╨', U'╩'},  // up, left, right
      {U'┬', U'╤', U'╥', U'╦'},  // down, left, right
      {U'┼', U'╪', U'╫', U'╬'},  // all four
  }};
  const unsigned sides = (up > 0) | (down > 0) << 1 | (left > 0) << 2 | (right > 0) << 3;
  return kShapes[sides][static_cast<std::size_t>((across == 2) | (upright == 2) << 1)];
}

char AsciiShape(const CellPixels& cell) {
  auto set = [&cell](int x, int y) { return (cell[y * kCellWidth + x] & 15) != 0; };
  int pixels = 0;
  int longest_row_run = 0;
  int min_x = kCellWidth, max_x = -1, min_y = kCellHeight, max_y = -1;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0, run = 0; x < kCellWidth; ++x) {
      run = set(x, y) ? run + 1 : 0;
      longest_row_run = std::max(longest_row_run, run);
      if (run == 0) continue;
      ++pixels;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  int longest_column_run = 0;
  for (int x = 0; x < kCellWidth; ++x) {
    for (int y = 0, run = 0; y < kCellHeight; ++y) {
      run = set(x, y) ? run + 1 : 0;
      longest_column_run = std::max(longest_column_run, run);
    }
  }
  // Strokes across half the cell or more: box lines.
  const bool horizontal = longest_row_run >= kCellWidth / 2;
  const bool vertical = longest_column_run >= kCellHeight / 2;
  if (horizontal && vertical) return '+';
  if (horizontal) return '-';
  if (vertical) return '|';
  if (pixels <= 2) return ' ';
  // A curve: by the direction in which it spans clearly more of the cell.
  const int across = (max_x - min_x + 1) * kCellHeight;
  const int down = (max_y - min_y + 1) * kCellWidth;
  if (2 * across >= 3 * down) return '-';
  if (2 * down >= 3 * across) return '|';
  return '+';
}

CellPixels CopyCell(const Page& page, int row, int column) {
  CellPixels cell{};
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    std::memcpy(
        &cell[static_cast<std::size_t>(y) * kCellWidth],
        &page[static_cast<std::size_t>(y0 + y) * kScreenWidth + static_cast<std::size_t>(x0)],
        kCellWidth);
  }
  return cell;
}

namespace {

CellGlyph ReadCell(const CellPixels& cell, const CellEdges& edges, CellForm form) {
  // Most cells are empty: tell them eight pixels at a time.
  std::uint64_t any = 0;
  for (std::size_t at = 0; at < cell.size(); at += sizeof any) {
    std::uint64_t eight;
    std::memcpy(&eight, &cell[at], sizeof eight);
    any |= eight;
  }
  if (any == 0) return CellGlyph{U' ', 0};
  std::uint8_t attribute = 0;
  bool one_attribute = true;
  Glyph shape{};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const std::uint8_t pixel = cell[y * kCellWidth + x];
      if (pixel == 0) continue;
      if (attribute == 0) attribute = pixel;
      if (pixel != attribute) one_attribute = false;
      shape[y] = static_cast<std::uint8_t>(shape[y] | (0x80 >> x));
    }
  }
  if (attribute == 0) return CellGlyph{U' ', 0};
  if (one_attribute) {
    if (const std::optional<std::uint8_t> code = Shapes().Find(shape)) {
      return CellGlyph{GlyphCharacter(*code, form), attribute};
    }
  }
  return NoGlyph(cell, edges, form);
}

CellGlyph ReadPageCell(const Page& page, int row, int column, const CellPixels& cell,
                       CellForm form) {
  return ReadCell(cell,
                  form == CellForm::Box ? PageEdges(page, row, column, LinesOf(cell)) : CellEdges{},
                  form);
}

}  // namespace

CellGlyph ReadCellGlyph(const CellPixels& cell, CellForm form) {
  return ReadCell(cell, form == CellForm::Box ? AllEdges(cell) : CellEdges{}, form);
}

CellGlyph ReadCellGlyph(const Page& page, int row, int column, CellForm form) {
  return ReadPageCell(page, row, column, CopyCell(page, row, column), form);
}

CellGlyph ReadCellGlyph(const Page& page, int row, int column, const CursorMark& mark,
                        CellForm form) {
  CellPixels cell = CopyCell(page, row, column);
  if (mark.shown && mark.row == row && mark.column == column) {
    const Glyph& glyph = kFont[mark.insert ? kLowerHalfBlock : kFullBlock];
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if (glyph[y] & (0x80 >> x)) {
          cell[y * kCellWidth + x] =
              static_cast<std::uint8_t>(cell[y * kCellWidth + x] ^ mark.attribute);
        }
      }
    }
  }
  return ReadPageCell(page, row, column, cell, form);
}

std::string ReadRowText(const Page& page, int row, const CursorMark& mark, CellForm form) {
  std::string line;
  std::size_t kept = 0;  // length up to the last cell that is not a blank
  for (int column = 1; column <= kColumns; ++column) {
    const char32_t character = ReadCellGlyph(page, row, column, mark, form).character;
    AppendUtf8(line, character);
    if (character != U' ') kept = line.size();
  }
  line.resize(kept);
  return line;
}

std::size_t CellReader::ContentHash::operator()(const Content& content) const {
  const CellEdges& edges = content.edges;
  std::uint64_t hash = std::uint64_t{edges.left} | std::uint64_t{edges.right} << 16 |
                       std::uint64_t{edges.up} << 32 | std::uint64_t{edges.down} << 40;
  for (const std::uint32_t line : content.lines) hash = (hash ^ line) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

CellReader::Utf8 CellReader::Utf8Of(char32_t character) {
  std::string text;
  AppendUtf8(text, character);
  CellReader::Utf8 utf8{};
  std::copy(text.begin(), text.end(), utf8.bytes.begin());
  utf8.size = static_cast<std::uint8_t>(text.size());
  return utf8;
}

CellReader::CellReader(CellForm form) : form_(form), characters_(WrittenCharacters(form)) {
  for (int code = 0; code < 256; ++code) texts_[code] = Utf8Of(characters_[code]);
}

const CellReader::Matched& CellReader::MatchAt(const FrameView& frame, int row, int column) {
  const CursorMark& mark = frame.mark();
  const std::size_t place = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  auto edges = [&](const CellLines& lines) {
    if (form_ != CellForm::Box) return CellEdges{};
    std::optional<CellLines> beside[4];
    auto at = [&frame, &beside](int index, int r, int c) -> const CellLines* {
      if (r < 1 || r > kRows || c < 1 || c > kColumns) return nullptr;
      beside[index] = frame.Lines(r, c);
      return &*beside[index];
    };
    return EdgesBeside(lines, at(0, row, column - 1), at(1, row, column + 1),
                       at(2, row - 1, column), at(3, row + 1, column));
  };
  if (!(mark.shown && mark.row == row && mark.column == column)) {
    if (frame.Written(row, column) == kDrawnCell) {
      const CellLines& lines = frame.DrawnLines(row, column);
      return Match(Content{lines, edges(lines)}, place);
    }
    const CellLines lines = frame.Lines(row, column);
    return Match(Content{lines, edges(lines)}, place);
  }
  CellLines lines = frame.Lines(row, column);
  const Glyph& block = kFont[mark.insert ? kLowerHalfBlock : kFullBlock];
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint32_t bits = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      if (block[y] & (0x80 >> x)) bits |= std::uint32_t{mark.attribute} << (4 * x);
    }
    lines[y] ^= bits;
  }
  return Match(Content{lines, edges(lines)}, place);
}

void CellReader::ReadRowText(const FrameView& frame, int row, std::string& text) {
  const CursorMark& mark = frame.mark();
  const int mark_column = mark.shown && mark.row == row ? mark.column : 0;
  const auto row_index = static_cast<std::size_t>(row - 1);
  std::array<RowRead, kRowsKept>& reads = rows_read_[row_index];
  std::uint8_t& kept = rows_kept_[row_index];
  std::array<std::uint64_t, kRowsKept>& used = rows_used_[row_index];
  const CursorMark row_mark = mark_column != 0 ? mark : CursorMark{};
  auto same_mark = [&row_mark](const CursorMark& other) {
    return row_mark.shown == other.shown &&
           (!row_mark.shown ||
            (row_mark.column == other.column && row_mark.insert == other.insert &&
             row_mark.attribute == other.attribute));
  };
  std::uint8_t& last = rows_last_[row_index];
  // A row that the screen knows as a row of a page drawn before, with the rows it reads with.
  std::uint64_t made_by = frame.MadeBy(row);
  if (ReadsNeighbours() && ((row > 1 && frame.MadeBy(row - 1) != made_by) ||
                            (row < kRows && frame.MadeBy(row + 1) != made_by))) {
    made_by = 0;
  }
  // The one after the last read first: screens that take turns come back in the order they were
  // kept in. Known by the screen's number first, then by what the row holds.
  for (const bool by_number : {true, false}) {
    if (by_number && made_by == 0) continue;
    for (int step = 1; step <= kRowsKept; ++step) {
      const auto slot = static_cast<std::size_t>((last + step) % kRowsKept);
      if ((kept & (1 << slot)) && same_mark(reads[slot].mark) &&
          (by_number ? reads[slot].made_by == made_by : reads[slot].content->Same(frame, row))) {
        reads[slot].made_by = made_by;  // the same: known by this number from now on
        text = reads[slot].text;
        last = static_cast<std::uint8_t>(slot);
        used[slot] = ++reads_;
        return;
      }
    }
  }
  // The slot this read is kept in, the one read longest ago.
  const auto next =
      static_cast<std::size_t>(std::min_element(used.begin(), used.end()) - used.begin());
  RowRead& read = reads[next];
  // A row drawn by the same steps as one read before, its text changed: the drawn cells read as
  // then, without making or matching their pixels. Looked for at the first drawn cell.
  const RowRead* drawn_alike = nullptr;
  bool drawn_looked_for = false;
  std::bitset<kColumns> drawn_read;
  std::array<char, kColumns * 4> line;
  std::size_t size = 0;
  std::size_t kept_size = 0;  // length up to the last cell that is not a blank
  const CellWritten* written = frame.WrittenRow(row);
  for (int column = 1; column <= kColumns; ++column) {
    // Four blank cells at a time: most of a row is blank.
    if (std::uint64_t four; column + 3 <= kColumns &&
                            (std::memcpy(&four, written + column - 1, sizeof four), four == 0) &&
                            (mark_column < column || mark_column > column + 3)) {
      std::memcpy(&line[size], "    ", 4);
      size += 4;
      column += 3;
      continue;
    }
    const CellWritten cell = written[column - 1];
    const Utf8* utf8;
    if (column == mark_column) {
      utf8 = &MatchAt(frame, row, column).text;
    } else if (cell == kDrawnCell) {
      if (!drawn_looked_for) {
        drawn_looked_for = true;
        for (int slot = 0; slot < kRowsKept && !drawn_alike; ++slot) {
          if ((kept & (1 << slot)) && reads[slot].content->DrawnAlike(frame, row))
            drawn_alike = &reads[slot];
        }
      }
      // Written in place: the slot kept in may be the one read from, and then the same.
      const auto index = static_cast<std::size_t>(column - 1);
      read.drawn_text[index] = drawn_alike && drawn_alike->drawn_read[index]
                                   ? drawn_alike->drawn_text[index]
                                   : MatchAt(frame, row, column).text;
      drawn_read[index] = true;
      utf8 = &read.drawn_text[index];
    } else if (cell == kBlankCell || GlyphAttribute(cell) == 0) {
      line[size++] = ' ';
      continue;
    } else {
      utf8 = &texts_[GlyphCode(cell)];
    }
    std::memcpy(&line[size], utf8->bytes.data(), sizeof utf8->bytes);
    size += utf8->size;
    if (utf8->size != 1 || utf8->bytes[0] != ' ') kept_size = size;
  }
  text.assign(line.data(), kept_size);
  if (!read.content)
    read.content.reset(new RowContent);  // not value-initialised: Keep sets what it uses
  read.content->Keep(frame, row, ReadsNeighbours());
  read.mark = row_mark;
  read.made_by = made_by;
  read.text = text;
  read.drawn_read = drawn_read;
  kept = static_cast<std::uint8_t>(kept | (1 << next));
  last = static_cast<std::uint8_t>(next);
  used[next] = ++reads_;
}

namespace {

bool SameLines(const CellLines& a, const CellLines& b) {
  std::uint32_t differ = 0;
  for (int line = 0; line < kCellHeight; ++line) differ |= a[line] ^ b[line];
  return differ == 0;
}

}  // namespace

std::uint64_t RowContent::Beside(const FrameView& frame, int row, int column) {
  const std::uint64_t above = row > 1 ? frame.Lines(row - 1, column)[kCellHeight - 1] : 0;
  const std::uint64_t below = row < kRows ? frame.Lines(row + 1, column)[0] : 0;
  return above | below << 32;
}

void RowContent::Keep(const FrameView& frame, int row, bool neighbours) {
  neighbours_ = neighbours;
  by_steps_ = true;
  for (int at = FirstRow(row); at <= LastRow(row); ++at) {
    const auto index = static_cast<std::size_t>(at - FirstRow(row));
    const CellWritten* written = frame.WrittenRow(at);
    std::copy(written, written + kColumns, written_[index].begin());
    drawn_[index] = frame.Drawn(at);
    by_steps_ = by_steps_ && !drawn_[index].unknown;
  }
  if (by_steps_) return;
  const CellWritten* written = frame.WrittenRow(row);
  std::copy(written, written + kColumns, written_[0].begin());
  if (!pixels_) pixels_.reset(new DrawnPixels);  // not value-initialised: set below
  DrawnPixels& pixels = *pixels_;
  pixels.count = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (written[column - 1] != kDrawnCell) continue;
    const auto at = static_cast<std::size_t>(pixels.count++);
    pixels.lines[at] = frame.DrawnLines(row, column);
    if (neighbours) pixels.beside[at] = Beside(frame, row, column);
    pixels.columns[at] = static_cast<std::uint8_t>(column);
  }
}

bool RowContent::Same(const FrameView& frame, int row) const {
  if (by_steps_) {
    for (int at = FirstRow(row); at <= LastRow(row); ++at) {
      const auto index = static_cast<std::size_t>(at - FirstRow(row));
      if (std::memcmp(frame.WrittenRow(at), written_[index].data(), sizeof written_[index]) != 0 ||
          !frame.Drawn(at).SameAs(drawn_[index]))
        return false;
    }
    return true;
  }
  if (std::memcmp(frame.WrittenRow(row), written_[0].data(), sizeof written_[0]) != 0) return false;
  // The same cells are drawn as then: compare their pixels.
  const DrawnPixels& pixels = *pixels_;
  for (int at = 0; at < pixels.count; ++at) {
    const auto index = static_cast<std::size_t>(at);
    if (!SameLines(frame.DrawnLines(row, pixels.columns[index]), pixels.lines[index])) return false;
    if (neighbours_ && Beside(frame, row, pixels.columns[index]) != pixels.beside[index])
      return false;
  }
  return true;
}

const CellReader::Matched& CellReader::Match(const Content& content, std::size_t place) {
  std::array<std::uint16_t, 2>& last = last_matched_[place];
  std::uint8_t& kept = kept_[place];
  const int older = (kept >> 2) & 1;
  // The one matched last first: most cells show what they showed the last time.
  auto same = [this, &content](std::uint16_t index) {
    const Content& matched = matched_list_[index].content;
    return SameLines(matched.lines, content.lines) && matched.edges == content.edges;
  };
  if ((kept & (1 << (older ^ 1))) && same(last[older ^ 1])) return matched_list_[last[older ^ 1]];
  if ((kept & (1 << older)) && same(last[older])) return matched_list_[last[older]];
  auto found = matched_.find(content);
  if (found == matched_.end()) {
    // The contents a program draws are few; a bound keeps memory flat whatever is drawn. The
    // places forget theirs with them.
    if (matched_list_.size() >= kMatchedLimit) {
      matched_.clear();
      matched_list_.clear();
      kept_.fill(0);
    }
    const CellGlyph glyph = ReadCell(PixelsOf(content.lines), content.edges, form_);
    matched_list_.push_back(
        Matched{content, glyph.character, glyph.attribute, Utf8Of(glyph.character)});
    found = matched_.emplace(content, static_cast<std::uint16_t>(matched_list_.size() - 1)).first;
  }
  last[older] = found->second;
  kept = static_cast<std::uint8_t>((kept | (1 << older)) ^ 4);
  return matched_list_[found->second];
}

}  // namespace kryvon
