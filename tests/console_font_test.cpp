// SPDX-License-Identifier: MIT
// The box form is what the Linux console shows by default: every character it can write has a
// glyph in each font of the console's default families (Lat15 and Uni2), as psfgettable lists
// them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "console/font.h"
#include "platform/text/cell_reader.h"
#include "tests/support/command_output.h"
#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"

namespace kryvon {
namespace {

constexpr const char* kFontFolder = "/usr/share/consolefonts";

std::vector<std::string> DefaultFonts() {
  std::vector<std::string> fonts;
  DIR* folder = opendir(kFontFolder);
  if (folder == nullptr) return fonts;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if ((name.starts_with("Lat15-") || name.starts_with("Uni2-")) && name.ends_with(".psf.gz"))
      fonts.push_back(std::string(kFontFolder) + "/" + name);
  }
  closedir(folder);
  return fonts;
}

// The characters that a font has glyphs for, from psfgettable (which reads no compressed font).
std::set<char32_t> Glyphs(const std::string& font, const std::string& folder) {
  const std::string copy = folder + "/font.psf";
  const std::string table = testing::CommandOutput("gzip -dc '" + font + "' > '" + copy +
                                                   "' && psfgettable '" + copy + "'");
  std::set<char32_t> glyphs;
  for (std::size_t at = table.find("U+"); at != std::string::npos; at = table.find("U+", at + 2))
    glyphs.insert(static_cast<char32_t>(std::stoul(table.substr(at + 2, 6), nullptr, 16)));
  return glyphs;
}

// Every character the box form writes: for each glyph of the font, and for cells of strokes from
// every side, single or double, that meet in the middle or do not.
std::set<char32_t> BoxFormCharacters() {
  std::set<char32_t> characters;
  for (int code = 0; code < 256; ++code) {
    CellPixels cell{};
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x)
        if (kFont[code][y] & (0x80 >> x)) cell[y * kCellWidth + x] = 15;
    }
    characters.insert(ReadCellGlyph(cell, CellForm::Box).character);
  }
  const std::vector<int> rows[3] = {{}, {6}, {4, 8}}, columns[3] = {{}, {3}, {2, 5}};
  for (int shape = 0; shape < 81; ++shape) {
    const int up = shape % 3, down = shape / 3 % 3, left = shape / 9 % 3, right = shape / 27;
    std::vector<int> across = rows[left], along = columns[up];
    across.insert(across.end(), rows[right].begin(), rows[right].end());
    along.insert(along.end(), columns[down].begin(), columns[down].end());
    CellPixels cell{};
    const int first_column = along.empty() ? 3 : *std::min_element(along.begin(), along.end());
    const int last_column = along.empty() ? 3 : *std::max_element(along.begin(), along.end());
    const int first_row = across.empty() ? 6 : *std::min_element(across.begin(), across.end());
    const int last_row = across.empty() ? 6 : *std::max_element(across.begin(), across.end());
    auto set = [&cell](int x, int y) { cell[y * kCellWidth + x] = 14; };
    for (int y : rows[left])
      for (int x = 0; x <= last_column; ++x) set(x, y);
    for (int y : rows[right])
      for (int x = first_column; x < kCellWidth; ++x) set(x, y);
    for (int x : columns[up])
      for (int y = 0; y <= last_row; ++y) set(x, y);
    for (int x : columns[down])
      for (int y = first_row; y < kCellHeight; ++y) set(x, y);
    characters.insert(ReadCellGlyph(cell, CellForm::Box).character);
  }
  return characters;
}

TEST(ConsoleFonts, CarryEveryCharacterOfTheBoxForm) {
  KRYVON_REQUIRE_TOOL(testing::ToolInstalled("psfgettable") && !DefaultFonts().empty(),
                      "psfgettable (kbd) and the console fonts (console-setup-linux) are needed");
  const std::set<char32_t> written = BoxFormCharacters();
  // Single and double lines, their corners, tees and crosses are among them.
  for (const char32_t line : {U'─', U'═', U'┼', U'╬', U'╤', U'╟', U'╚'})
    EXPECT_TRUE(written.contains(line)) << static_cast<unsigned>(line);
  const testing::TemporaryFolder folder;
  for (const std::string& font : DefaultFonts()) {
    const std::set<char32_t> glyphs = Glyphs(font, folder.path());
    ASSERT_GT(glyphs.size(), 200u) << font;
    for (const char32_t character : written) {
      EXPECT_TRUE(glyphs.contains(character))
          << font << " has no glyph for U+" << std::hex << static_cast<unsigned>(character);
    }
  }
}

}  // namespace
}  // namespace kryvon
