// SPDX-License-Identifier: MIT
// Snapshots read back by libpng show the pixels of the screen: the encoder's pictures of every
// kind, one after another through one encoder, the screen model's frames as they change, and the
// calculator's screens through the writer.
#include "platform/snapshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calculator.h"
#include "console/console.h"
#include "console/screen.h"
#include "tests/support/program_run.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

using testing::LoadPng;
using testing::Picture;
using testing::TemporaryFolder;

std::array<Rgb, 16> DefaultColours() {
  std::array<Rgb, 16> colours;
  for (std::size_t attribute = 0; attribute < 16; ++attribute)
    colours[attribute] = EgaColour(kDefaultPalette[attribute]);
  return colours;
}

std::vector<Rgb> PixelsOf(const Page& page, const std::array<Rgb, 16>& colours) {
  std::vector<Rgb> pixels(page.size());
  for (std::size_t at = 0; at < page.size(); ++at) pixels[at] = colours[page[at]];
  return pixels;
}

// What a frame shows, pixel by pixel, and the colours of its attributes (all black on the
// start-up text display).
std::vector<Rgb> Shown(const FrameView& frame, std::array<Rgb, 16>& colours) {
  auto page = std::make_unique<Page>();
  page->fill(0);
  colours = {};
  if (frame.graphics()) {
    frame.Unpack(1, kRows, *page);
    for (std::size_t attribute = 0; attribute < 16; ++attribute)
      colours[attribute] = EgaColour(frame.palette()[attribute]);
  }
  return PixelsOf(*page, colours);
}

Picture Decoded(const std::vector<std::uint8_t>& png, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);
  return LoadPng(path);
}

using Painter = std::function<void(Page&, std::mt19937&)>;

struct Kind {
  const char* name;
  Painter paint;
};

// Pictures that take each of the encoder's ways: runs longer than one match, runs that end at a
// row's edge, rows like the one above, rows seen before under another row, bytes of 9-bit codes.
const Kind kKinds[] = {
    {"blank", [](Page& page, std::mt19937&) { page.fill(0); }},
    {"one colour", [](Page& page, std::mt19937&) { page.fill(15); }},
    {"noise",
     [](Page& page, std::mt19937& random) {
       for (auto& pixel : page) pixel = static_cast<std::uint8_t>(random() % 16);
     }},
    {"stripes",
     [](Page& page, std::mt19937&) {
       for (std::size_t at = 0; at < page.size(); ++at)
         page[at] = static_cast<std::uint8_t>(at % kScreenWidth / 7 % 16);
     }},
    {"bands of rows",
     [](Page& page, std::mt19937& random) {
       for (int y = 0; y < kScreenHeight; ++y) {
         const auto colour = static_cast<std::uint8_t>(y / 14 % 2 == 0 ? 1 : random() % 16);
         for (int x = 0; x < kScreenWidth; ++x)
           page[static_cast<std::size_t>(y) * kScreenWidth + x] = colour;
       }
     }},
    {"one pixel changed",
     [](Page& page, std::mt19937& random) {
       page.fill(1);
       page[random() % page.size()] = 14;
       page[page.size() - 1] = 4;
     }},
    {"rows alternating",
     [](Page& page, std::mt19937& random) {
       std::array<std::uint8_t, kScreenWidth> first, second;
       for (auto& pixel : first) pixel = static_cast<std::uint8_t>(random() % 3 == 0 ? 12 : 1);
       for (auto& pixel : second) pixel = static_cast<std::uint8_t>(random() % 5 == 0 ? 9 : 1);
       for (int y = 0; y < kScreenHeight; ++y)
         std::copy_n((y % 2 == 0 ? first : second).begin(), kScreenWidth,
                     page.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth);
     }},
};

TEST(SnapshotEncoder, EveryKindOfPictureDecodesToItsPixels) {
  const TemporaryFolder folder;
  SnapshotEncoder encoder;
  std::mt19937 random(7);
  auto page = std::make_unique<Page>();
  std::array<Rgb, 16> colours = DefaultColours();
  // Twice through, each picture after the others: the second time each row's code is known.
  for (int round = 0; round < 2; ++round) {
    for (const Kind& kind : kKinds) {
      kind.paint(*page, random);
      colours[3] = Rgb{static_cast<std::uint8_t>(round), 200, 33};  // a palette of its own
      const Picture picture = Decoded(encoder.Encode(*page, colours), folder.path() + "/shot.png");
      ASSERT_EQ(picture.width, kScreenWidth) << kind.name;
      ASSERT_EQ(picture.height, kScreenHeight) << kind.name;
      EXPECT_TRUE(picture.pixels == PixelsOf(*page, colours)) << kind.name << ", round " << round;
    }
  }
}

// More rows than the encoder remembers: it starts over and goes on right.
TEST(SnapshotEncoder, PicturesBeyondTheRowsItKnowsDecodeToTheirPixels) {
  const TemporaryFolder folder;
  SnapshotEncoder encoder;
  std::mt19937 random(11);
  auto page = std::make_unique<Page>();
  const std::array<Rgb, 16> colours = DefaultColours();
  for (int shot = 0; shot < 30; ++shot) {
    kKinds[2].paint(*page, random);
    const Picture picture = Decoded(encoder.Encode(*page, colours), folder.path() + "/shot.png");
    ASSERT_TRUE(picture.pixels == PixelsOf(*page, colours)) << "picture " << shot;
  }
}

struct Change {
  const char* name;
  std::function<void(Screen&)> make;
};

// Each change to the screen model, one after another; after each, the frame's snapshot. Rows come
// back as they were, like rows seen before in other places, under other rows, with other steps.
constexpr std::string_view kLine =
    "Suction pressure 4.5 bar, evaporating temperature -10.2 C, superheat 6.5 K";

// Each change to the screen model, one after another; after each, the frame's snapshot. Rows come
// back as they were, like rows seen before in other places, under other rows, with other steps.
const Change kChanges[] = {
    {"the start-up text display", [](Screen&) {}},
    {"the graphics screen, blank", [](Screen& screen) { screen.SelectGraphics(0, 0); }},
    {"a line of text",
     [](Screen& screen) {
       screen.MoveCursor(3, 1);
       screen.WriteText(kLine);
     }},
    {"one glyph changed", [](Screen& screen) { screen.PaintCell(3, 70, 'x'); }},
    {"one glyph in another attribute",
     [](Screen& screen) {
       screen.SetForeground(4);
       screen.PaintCell(3, 70, 'x');
     }},
    {"the same text on another row, the first as it was",
     [](Screen& screen) {
       screen.SetForeground(15);
       screen.PaintCell(3, 70, static_cast<std::uint8_t>(kLine[69]));
       screen.MoveCursor(9, 1);
       screen.WriteText(kLine);
     }},
    // The lower two rows under an upright line hold the same cells and steps under the same pixel
    // row: their pixels differ by where they stand.
    {"an upright line over three rows", [](Screen& screen) { screen.DrawBox(300, 47, 300, 82); }},
    {"a line along the last pixel row above the text",
     [](Screen& screen) { screen.DrawBox(0, 27, 639, 27); }},
    {"a box and a circle",
     [](Screen& screen) {
       screen.SetForeground(14);
       screen.DrawBox(40, 100, 600, 200);
       screen.DrawCircle(320, 150, 60);
     }},
    {"the box again in another colour",
     [](Screen& screen) {
       screen.SetForeground(2);
       screen.DrawBox(40, 100, 600, 200);
     }},
    {"the cursor mark", [](Screen& screen) { screen.XorCell(9, 76, 219); }},
    {"the cursor mark taken away", [](Screen& screen) { screen.XorCell(9, 76, 219); }},
    {"more single pixels on a row than its steps keep",
     [](Screen& screen) {
       for (int x = 0; x < 2 * DrawnSteps::kKept; ++x) screen.DrawBox(5 * x, 290, 5 * x, 290);
     }},
    {"one pixel more on that row, in a cell drawn on",
     [](Screen& screen) { screen.DrawBox(1, 291, 1, 291); }},
    {"the viewport scrolled up by three lines",
     [](Screen& screen) {
       screen.MoveCursor(24, 1);
       for (int line = 0; line < 3; ++line) screen.NewLine();
     }},
    {"a palette entry changed", [](Screen& screen) { screen.SetPaletteEntry(14, 36); }},
    {"the other page, drawn and shown",
     [](Screen& screen) {
       screen.SelectGraphics(1, 1);
       screen.Clear();
       screen.MoveCursor(9, 1);
       screen.WriteText(kLine);
       screen.DrawBox(300, 47, 300, 82);
     }},
    {"the first page shown again", [](Screen& screen) { screen.SelectGraphics(0, 0); }},
    {"the first page cleared, a box drawn",
     [](Screen& screen) {
       screen.Clear();
       screen.SetForeground(14);
       screen.DrawBox(40, 100, 600, 200);
     }},
    {"cleared again, the box in another colour",
     [](Screen& screen) {
       screen.Clear();
       screen.SetForeground(2);
       screen.DrawBox(40, 100, 600, 200);
     }},
    {"the first line of text again",
     [](Screen& screen) {
       screen.MoveCursor(3, 1);
       screen.WriteText(kLine);
     }},
};

TEST(SnapshotEncoder, EachFrameDecodesToItsPixelsAsTheScreenChanges) {
  const TemporaryFolder folder;
  Screen screen;
  SnapshotEncoder encoder;
  for (int round = 0; round < 2; ++round) {
    for (const Change& change : kChanges) {
      change.make(screen);
      const FrameView frame = screen.View(CursorMark{});
      std::array<Rgb, 16> colours{};
      const std::vector<Rgb> shown = Shown(frame, colours);
      const Picture picture = Decoded(encoder.Encode(frame, colours), folder.path() + "/shot.png");
      EXPECT_TRUE(picture.pixels == shown) << change.name << ", round " << round;
      screen.EndFrame();
    }
  }
}

// Beside the writer, a presentation that keeps the pixels of each screen as the console shows it.
class Seen final : public Presentation {
 public:
  void Show(const FrameView& frame, WaitPoint point) override {
    if (point == WaitPoint::Key) return;
    std::array<Rgb, 16> colours{};
    screens.push_back(Shown(frame, colours));
  }
  std::vector<std::vector<Rgb>> screens;
};

TEST(SnapshotWriter, EachPictureShowsThePixelsOfItsScreen) {
  const TemporaryFolder folder;
  // The menu, two calculations with their formulas, an unlisted answer, the closing screen.
  auto keys = testing::ScriptedKeys::FromBytes("1\r100\r\r9\r30\r40\r\r42\r\r10\r\r");
  Seen seen;
  SnapshotWriter snapshots(folder.path());
  Console console(keys, {&seen, &snapshots});
  Calculator(console).Run();

  ASSERT_GE(seen.screens.size(), 8u);
  for (std::size_t shot = 0; shot < seen.screens.size(); ++shot) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04zu.png", shot + 1);
    const Picture picture = LoadPng(folder.path() + name);
    EXPECT_TRUE(picture.pixels == seen.screens[shot]) << "picture " << shot + 1;
  }
  // One file a screen, and no temporary left beside them.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
    ++files;
  EXPECT_EQ(files, seen.screens.size());
}

}  // namespace
}  // namespace kryvon
