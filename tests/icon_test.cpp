// SPDX-License-Identifier: MIT
// The icon files the build draws for the desktop: each is the program's icon at its size, and
// shows the drawing whole: the white frame at the edges, the blue screen, yellow text above cyan.
#include "platform/window/icon.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace kryvon {
namespace {

class IconFile : public ::testing::TestWithParam<int> {};

TEST_P(IconFile, IsTheDrawingAtItsSize) {
  const int size = GetParam();
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  const testing::Picture file = testing::LoadPng(std::string(KRYVON_ICON_FOLDER) + "/" + name +
                                                 "/apps/org.kryvon.Kryvon.png");
  ASSERT_EQ(file.width, size);
  ASSERT_EQ(file.height, size);
  EXPECT_EQ(file.pixels, DrawIcon(size)) << "the file is not the icon the window carries";
}

// The web page's icons are copies of make_icons' files at 192 and 512 pixels (the page's build
// cannot run it): they must still be the drawing.
class WebIconFile : public ::testing::TestWithParam<int> {};

TEST_P(WebIconFile, IsTheDrawingAtItsSize) {
  const int size = GetParam();
  const testing::Picture file = testing::LoadPng(std::string(KRYVON_WEB_ICON_FOLDER) + "/icon-" +
                                                 std::to_string(size) + ".png");
  ASSERT_EQ(file.width, size);
  ASSERT_EQ(file.height, size);
  EXPECT_EQ(file.pixels, DrawIcon(size)) << "draw the page's icons again with make_icons";
}

// Which of the drawing's colours an icon pixel is nearest to.
char Nearest(Rgb colour) {
  const std::pair<char, Rgb> colours[] = {
      {'B', EgaColour(1)}, {'W', EgaColour(63)}, {'Y', EgaColour(62)}, {'C', EgaColour(59)}};
  char best = '?';
  int best_distance = 1 << 30;
  for (const auto& [letter, rgb] : colours) {
    const int dr = colour.r - rgb.r, dg = colour.g - rgb.g, db = colour.b - rgb.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = letter;
    }
  }
  return best;
}

// From 48 pixels on, where the text's colours can be told apart.
class IconDrawing : public ::testing::TestWithParam<int> {};

TEST_P(IconDrawing, ShowsItWhole) {
  const int size = GetParam();
  const std::vector<Rgb> icon = DrawIcon(size);
  auto at = [&](int x, int y) { return Nearest(icon[static_cast<std::size_t>(y) * size + x]); };
  EXPECT_EQ(at(size / 2, 0), 'W') << "frame at the top edge";
  EXPECT_EQ(at(size / 2, size - 1), 'W') << "frame at the bottom edge";
  EXPECT_EQ(at(0, size / 2), 'W') << "frame at the left edge";
  EXPECT_EQ(at(size - 1, size / 2), 'W') << "frame at the right edge";
  EXPECT_EQ(at(size / 8 + 1, size / 2), 'B') << "the screen inside the frame";
  int yellow_above = 0, cyan_below = 0, yellow_below = 0, cyan_above = 0;
  for (int y = size / 8; y < size - size / 8; ++y) {
    for (int x = size / 8; x < size - size / 8; ++x) {
      const bool above = y < size / 2;
      yellow_above += above && at(x, y) == 'Y';
      yellow_below += !above && at(x, y) == 'Y';
      cyan_above += above && at(x, y) == 'C';
      cyan_below += !above && at(x, y) == 'C';
    }
  }
  EXPECT_GT(yellow_above, size * size / 40) << "BTU in yellow";
  EXPECT_GT(cyan_below, size * size / 40) << "=HP in cyan";
  EXPECT_EQ(yellow_below, 0);
  EXPECT_EQ(cyan_above, 0);
}

std::string SizeName(const ::testing::TestParamInfo<int>& tested) {
  return "Size" + std::to_string(tested.param);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconFile, ::testing::Values(16, 32, 48, 64, 128, 256), SizeName);
INSTANTIATE_TEST_SUITE_P(Sizes, WebIconFile, ::testing::Values(192, 512), SizeName);
INSTANTIATE_TEST_SUITE_P(Sizes, IconDrawing, ::testing::Values(48, 64, 128, 256), SizeName);

}  // namespace
}  // namespace kryvon
