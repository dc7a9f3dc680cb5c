// SPDX-License-Identifier: MIT
// Long random sessions on the screen model: the text that the cell reader keeps by what was
// written and drawn on each row must be the text that the pixels give, in every cell form; and
// what is drawn must be the pixels that a plain painter sets one by one.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "console/font.h"
#include "console/screen.h"
#include "platform/text/cell_reader.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

// Few of each kind, so that rows come back to what they held before, by the same ways and by
// others.
struct Corners {
  int x1, y1, x2, y2;
};
constexpr std::array<Corners, 8> kBoxes = {{{10, 10, 630, 330},
                                            {4, 4, 635, 335},
                                            {0, 13, 20, 28},
                                            {5, 0, 16, 14},
                                            {7, 27, 7, 60},
                                            {-3, -2, 645, 352},
                                            {40, 4, 8, 10},
                                            {317, 100, 639, 349}}};
constexpr std::array<std::array<int, 3>, 4> kCircles = {
    {{600, 300, 11}, {610, 315, 10}, {12, 20, 10}, {630, 5, 40}}};
constexpr std::array<std::uint8_t, 6> kForegrounds = {0, 1, 7, 12, 14, 15};
constexpr std::array<std::uint8_t, 8> kCodes = {'A', 'b', ' ', 0, 179, 196, 219, 220};
constexpr std::array<std::string_view, 5> kTexts = {"A", "Box", "  ", "\xB3\xC4\xDA",
                                                    "Converted to HP is"};

class Session {
 public:
  explicit Session(unsigned seed) : random_(seed) { screen_.SelectGraphics(0, 0); }

  // A few operations of every kind the screen has, at random.
  void Step() {
    switch (Pick(14)) {
      case 0:
        screen_.Clear();
        break;
      case 1:
      case 2:
      case 3: {
        const Corners box = Of(kBoxes);
        screen_.DrawBox(box.x1, box.y1, box.x2, box.y2);
        break;
      }
      case 4: {
        const std::array<int, 3> circle = Of(kCircles);
        screen_.DrawCircle(circle[0], circle[1], circle[2]);
        break;
      }
      case 5:
        screen_.SetForeground(Of(kForegrounds));
        break;
      case 6:
      case 7:
        screen_.MoveCursor(1 + Pick(24), 1 + Pick(80));
        screen_.WriteText(Of(kTexts));
        break;
      case 8:
        screen_.PaintCell(1 + Pick(4), 1 + Pick(3), Of(kCodes));
        break;
      case 9:
        screen_.XorCell(1 + Pick(4), 1 + Pick(3), Pick(2) == 0 ? 219 : 220);
        break;
      case 10:
        screen_.MoveCursor(24, 1 + Pick(80));
        screen_.NewLine();  // the viewport scrolls
        break;
      case 11:
        if (Pick(8) == 0) screen_.SetKeyLabels(!screen_.key_labels());
        break;
      case 12:
        if (Pick(8) == 0) screen_.SelectGraphics(Pick(2), Pick(2));
        break;
      case 13:
        screen_.PaintCell(1 + Pick(25), 1 + Pick(80), Of(kCodes));
        break;
    }
  }
  // The blank screen and up to three operations from very few, all on its top cells: the same
  // rows come back often, by the same operations and by others.
  void SmallProgram() {
    screen_.Clear();
    for (int count = 1 + Pick(3); count > 0; --count) {
      switch (Pick(7)) {
        case 0:
          screen_.DrawBox(0, 13, 20, 28);
          break;
        case 1:
          screen_.DrawBox(5, 0, 16, 14);
          break;
        case 2:
          screen_.PaintCell(2, 1, Pick(2) == 0 ? 'A' : 'b');
          break;
        case 3:
          screen_.XorCell(2, 1, 219);
          break;
        case 4:
          screen_.DrawCircle(12, 20, 10);
          break;
        case 5:
          screen_.MoveCursor(24, 1);
          screen_.NewLine();  // the viewport scrolls
          break;
        case 6:
          screen_.SetForeground(Pick(2) == 0 ? 15 : 14);
          break;
      }
    }
  }
  CursorMark Mark() {
    if (Pick(2) == 0) return CursorMark{};
    return CursorMark{true, 1 + Pick(4), 1 + Pick(3), Pick(2) == 0, Of(kForegrounds)};
  }
  Screen& screen() { return screen_; }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  template <typename Values>
  typename Values::value_type Of(const Values& values) {
    return values[static_cast<std::size_t>(Pick(static_cast<int>(values.size())))];
  }

  std::mt19937 random_;
  Screen screen_;
};

class KeptTextTest : public ::testing::TestWithParam<CellForm> {};

TEST_P(KeptTextTest, EveryRowReadsAsItsPixels) {
  const CellForm form = GetParam();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Session session(seed);
    auto reader = std::make_unique<CellReader>(form);
    // What the terminal keeps of each row to tell that it holds the same still, and the text then.
    auto kept = std::make_unique<std::array<RowContent, kRows>>();
    std::array<std::string, kRows> kept_text;
    std::array<bool, kRows> kept_known{};
    for (int look = 0; look < 250; ++look) {
      if (look % 2 == 0) {
        session.SmallProgram();
      } else {
        for (int step = 0; step < 1 + look % 9; ++step) session.Step();
      }
      const CursorMark mark = session.Mark();
      const FrameView frame = session.screen().View(mark);
      const Page& pixels = session.screen().visible();
      std::string text;
      for (int row = 1; row <= kRows; ++row) {
        const std::string expected = ReadRowText(pixels, row, mark, form);
        reader->ReadRowText(frame, row, text);
        ASSERT_EQ(text, expected) << "seed " << seed << ", look " << look << ", row " << row;
        const auto index = static_cast<std::size_t>(row - 1);
        const std::string unmarked = ReadRowText(pixels, row, CursorMark{}, form);
        if (kept_known[index] && (*kept)[index].Same(frame, row)) {
          ASSERT_EQ(unmarked, kept_text[index])
              << "seed " << seed << ", look " << look << ", row " << row;
        }
        (*kept)[index].Keep(frame, row, reader->ReadsNeighbours());
        kept_text[index] = unmarked;
        kept_known[index] = true;
      }
      session.screen().EndFrame();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KeptTextTest,
                         ::testing::Values(CellForm::Braille, CellForm::Ascii, CellForm::Box,
                                           CellForm::Blank));

// A row's drawn pixels are made from its steps when first looked at: the same sessions, looked at
// after every operation (each drawn at once) and only now and then (made from the steps, long
// rows of steps and scrolls included), show the same pixels.
TEST(DeferredPixelsTest, PixelsMadeFromTheStepsAreThePixelsDrawnAtOnce) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Session deferred(seed), at_once(seed);
    for (int look = 0; look < 300; ++look) {
      const bool small = look % 3 == 0;
      const int steps = small ? 1 : 1 + look % 40;
      for (int step = 0; step < steps; ++step) {
        if (small) {
          deferred.SmallProgram();
          at_once.SmallProgram();
        } else {
          deferred.Step();
          at_once.Step();
        }
        for (int page = 0; page < 2; ++page) at_once.screen().page(page);
      }
      for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(deferred.screen().page(page), at_once.screen().page(page))
            << "seed " << seed << ", look " << look << ", page " << page;
      }
    }
  }
}

// Rows that hold all the steps they can keep, and then one more step, or a scroll.
TEST(DeferredPixelsTest, RowsBeyondTheStepsKeptShowTheirPixels) {
  for (const bool scroll : {false, true}) {
    Screen deferred, at_once;
    for (Screen* screen : {&deferred, &at_once}) screen->SelectGraphics(0, 0);
    auto both = [&](auto operation) {
      operation(deferred);
      operation(at_once);
      at_once.page(0);
    };
    for (int step = 0; step < DrawnSteps::kKept; ++step) {
      const Corners box = kBoxes[step % 2 == 0 ? 0 : 2];
      both([&](Screen& screen) { screen.DrawBox(box.x1, box.y1, box.x2, box.y2); });
    }
    both([&](Screen& screen) {
      if (scroll) {
        screen.MoveCursor(24, 1);
        screen.NewLine();
      } else {
        screen.DrawCircle(12, 20, 10);
      }
    });
    EXPECT_TRUE(deferred.View(CursorMark{}).Drawn(1).unknown);
    EXPECT_EQ(deferred.page(0), at_once.page(0)) << (scroll ? "scrolled" : "one more step");
  }
}

// Boxes, glyphs and the cursor mark against a painter that sets each pixel by itself.
TEST(DrawnPixelsTest, BoxesGlyphsAndMarksSetThePixelsOfAPlainPainter) {
  std::mt19937 random(7);
  auto pick = [&random](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  Screen screen;
  screen.SelectGraphics(0, 0);
  auto expected = std::make_unique<Page>();
  auto set = [&expected](int x, int y, std::uint8_t attribute) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
      (*expected)[static_cast<std::size_t>(y * kScreenWidth + x)] = attribute;
  };
  for (int step = 0; step < 4000; ++step) {
    const auto attribute = static_cast<std::uint8_t>(pick(16));
    screen.SetForeground(attribute);
    const int row = 1 + pick(kRows), column = 1 + pick(kColumns);
    const auto code = static_cast<std::uint8_t>(pick(256));
    switch (pick(4)) {
      case 0:
      case 1: {
        const int x1 = pick(700) - 30, y1 = pick(400) - 25;
        const int x2 = pick(2) == 0 ? x1 + pick(20) : pick(700) - 30;
        const int y2 = pick(2) == 0 ? y1 + pick(30) : pick(400) - 25;
        screen.DrawBox(x1, y1, x2, y2);
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
          set(x, y1, attribute);
          set(x, y2, attribute);
        }
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
          set(x1, y, attribute);
          set(x2, y, attribute);
        }
        break;
      }
      case 2:
        screen.PaintCell(row, column, code);
        testing::PaintGlyph(*expected, row, column, code, attribute);
        break;
      case 3:
        screen.XorCell(row, column, code);
        testing::XorGlyph(*expected, row, column, code, attribute);
        break;
    }
    if (step % 100 == 99) {
      ASSERT_EQ(screen.visible(), *expected) << "step " << step;
      if (pick(3) == 0) {
        screen.Clear();
        expected->fill(0);
      }
    }
  }
}

}  // namespace
}  // namespace kryvon
