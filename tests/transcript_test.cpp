// SPDX-License-Identifier: MIT
#include "platform/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "console/screen.h"
#include "platform/text/cell_reader.h"
#include "platform/text/codepage.h"
#include "tests/support/painted_screen.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_reader.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

using testing::Input;
using testing::Launch;
using testing::Output;
using testing::PaintGlyph;
using testing::RunProgram;
using testing::XorGlyph;

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The screens of a transcript, each as its rows.
std::vector<std::vector<std::string>> Screens(const std::string& transcript) {
  std::vector<std::vector<std::string>> screens;
  std::vector<std::string> parts = Split(transcript, "\f\n");
  parts.pop_back();  // after the last form feed
  for (const std::string& part : parts) {
    std::vector<std::string> rows = Split(part, "\n");
    rows.pop_back();
    screens.push_back(rows);
  }
  return screens;
}

TEST(TranscriptTest, RowsAreTextWithoutTrailingBlanksThenAFormFeedLine) {
  auto page = std::make_unique<Page>();
  const Palette palette{};
  PaintGlyph(*page, 1, 1, 'H', 15);
  PaintGlyph(*page, 1, 2, 'i', 14);
  PaintGlyph(*page, 1, 4, '!', 10);
  PaintGlyph(*page, 25, 80, 130, 15);
  for (int x = 0; x < 16; ++x) (*page)[(14 * 2 + 4) * kScreenWidth + x] = 6;  // a line in row 3
  // The cursor mark on the blank after "Hi": it reads as that blank.
  XorGlyph(*page, 1, 3, 219, 15);
  const auto screen = testing::PaintedScreen(*page, palette);
  const std::string text =
      Transcript::Text(screen->View(CursorMark{true, 1, 3, false, 15}), CellForm::Braille);
  const auto screens = Screens(text);
  ASSERT_EQ(screens.size(), 1u);
  const auto& rows = screens[0];
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Hi !");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "\u2812\u2812");
  EXPECT_EQ(rows[24], std::string(79, ' ') + "\u00E9");
  EXPECT_EQ(text.substr(text.size() - 3), "\n\f\n");

  // The start-up text display is blank.
  EXPECT_EQ(Transcript::Text(Screen().View({}), CellForm::Braille), std::string(25, '\n') + "\f\n");
}

TEST(TranscriptTest, ClosedPipeStopsTheTranscriptQuietly) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  Screen screen;
  screen.SelectGraphics(0, 0);
  Transcript transcript(ends[1], CellForm::Braille);
  transcript.Show(screen.View({}), WaitPoint::Key);
  EXPECT_FALSE(transcript.stopped());  // a plain key wait is no snapshot moment
  transcript.Show(screen.View({}), WaitPoint::EntryStart);
  EXPECT_FALSE(transcript.stopped()) << "held back until the program waits";
  transcript.Show(screen.View({}), WaitPoint::Key);
  EXPECT_TRUE(transcript.stopped());
  transcript.Show(screen.View({}), WaitPoint::Leaving);
  close(ends[1]);
}

// Every screen of a run through all kinds of drawing, as written by the transcript (which reads
// again only what changed, and what was written rather than the pixels where it can), is the
// screen read afresh from its pixels, cell by cell.
class PixelReading final : public Presentation {
 public:
  void Show(const FrameView& frame, WaitPoint point) override {
    if (point == WaitPoint::Key) return;
    Page picture{};
    frame.Unpack(1, kRows, picture);
    std::string screen;
    for (int row = 1; row <= kRows; ++row) {
      std::string line;
      std::size_t kept = 0;
      for (int column = 1; column <= kColumns; ++column) {
        AppendUtf8(line, ReadCellGlyph(picture, row, column, frame.mark()).character);
        if (line.back() != ' ') kept = line.size();
      }
      screen += line.substr(0, kept) + "\n";
    }
    text += screen + "\f\n";
  }
  std::string text;
};

// A file in a folder of its own for a transcript to write to.
struct TranscriptFile {
  TranscriptFile() : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
  testing::TemporaryFolder folder;
  std::string path = folder.path() + "/transcript";
  int fd;
};

TEST(TranscriptTest, EveryScreenReadsAsItsPixels) {
  std::signal(SIGPIPE, SIG_IGN);
  const TranscriptFile file;
  ASSERT_GE(file.fd, 0);
  PixelReading pixels;
  {
    Transcript transcript(file.fd, CellForm::Braille);
    auto keys = testing::ScriptedKeys::FromBytes("1\r12000\r\r\x14\r\x14\r2\r30\rx\r150\r\r3\r" +
                                                 std::string(300, '7') + "\r100\r\r9\r-40\r" +
                                                 std::string(100, 'y') + "\x0b\x12zz\r\r10\r" +
                                                 std::string(200, 'q') + "\r");
    Console console(keys, {&transcript, &pixels});
    Calculator(console).Run();
  }
  close(file.fd);
  const std::string written = testing::ReadFile(file.path);
  ASSERT_GT(Screens(pixels.text).size(), 10u);
  EXPECT_EQ(written, pixels.text);
}

// A page drawn by the same calls as a page before it is written as that page was, and only then:
// not when one row changed since, nor with the cursor mark elsewhere.
TEST(TranscriptTest, PagesDrawnAlikeAreWrittenAsBeforeOnlyWhenAlike) {
  const TranscriptFile file;
  ASSERT_GE(file.fd, 0);
  PixelReading pixels;
  {
    Transcript transcript(file.fd, CellForm::Braille);
    Screen screen;
    screen.SelectGraphics(1, 1);
    auto draw = [&screen] {
      screen.Clear();
      screen.DrawBox(10, 10, 630, 330);
      for (int row = 2; row <= 23; ++row) {
        screen.MoveCursor(row, 4);
        screen.WriteText("row " + std::to_string(row));
      }
    };
    auto look = [&](const CursorMark& mark) {
      const FrameView frame = screen.View(mark);
      for (Presentation* presentation :
           {static_cast<Presentation*>(&transcript), static_cast<Presentation*>(&pixels)}) {
        presentation->Show(frame, WaitPoint::EntryStart);
      }
      screen.EndFrame();
    };
    const CursorMark none;
    const CursorMark on_row_five{true, 5, 5, false, 15};
    for (int turn = 0; turn < 3; ++turn) {
      draw();
      look(none);
      screen.PaintCell(10, 5, 'X');  // one row changed since
      look(none);
      draw();
      look(on_row_five);
    }
  }
  close(file.fd);
  EXPECT_EQ(Screens(testing::ReadFile(file.path)), Screens(pixels.text));
}

// Walks a transcript's screens in order: each Next finds the first screen, after the one found
// last, whose row `row` (1..25) holds `text`; when none does, the test fails and an empty screen
// stands in.
class ScreenWalk {
 public:
  explicit ScreenWalk(std::vector<std::vector<std::string>> screens)
      : screens_(std::move(screens)) {}
  const std::vector<std::string>& Next(int row, std::string_view text) {
    for (; next_ < screens_.size(); ++next_) {
      const auto& rows = screens_[next_];
      if (rows.size() >= static_cast<std::size_t>(row) &&
          rows[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos) {
        return screens_[next_++];
      }
    }
    ADD_FAILURE() << "no later screen shows \"" << text << "\" on row " << row;
    static const std::vector<std::string> kEmpty(25);
    return kEmpty;
  }
  const std::vector<std::string>& last() const { return screens_.back(); }

 private:
  std::vector<std::vector<std::string>> screens_;
  std::size_t next_ = 0;
};

TEST(TranscriptTest, PipedRunReadsAsItsScreens) {
  const auto run = RunProgram("1\r12000\r\r10\r\r");
  EXPECT_EQ(run.exit_status, 0);
  const auto screens = Screens(run.standard_output);
  ASSERT_FALSE(screens.empty()) << run.standard_output;
  for (const auto& rows : screens) EXPECT_EQ(rows.size(), 25u);
  // Menu, value entry, continue prompt, menu, closing prompt, last picture.
  ScreenWalk walk(screens);
  const auto& menu = walk.Next(23, " 1 2 3 4 5 6 7 8 9 or 10? ");
  EXPECT_NE(menu[1].find("VER. 2.00"), std::string::npos);
  EXPECT_NE(menu[1].find("KRYVON CALCULATOR"), std::string::npos);
  EXPECT_NE(menu[6].find(" 1.) Convert BTU/hr to Watts"), std::string::npos);
  EXPECT_NE(menu[15].find("10.) Quit and exit to DOS"), std::string::npos);
  walk.Next(5, "BTU per Hour?");
  const auto& result = walk.Next(12, "BTUs Coverted to Watts = 3514.44 watts");
  EXPECT_NE(result[4].find("BTU per Hour? 12000"), std::string::npos);
  walk.Next(16, "10.) Quit and exit to DOS");
  const auto& closing = walk.Next(7, "Thanks for using KRYVON ver. 2.00.");
  EXPECT_EQ(closing[19], "                         press any key when finished?");
  EXPECT_EQ(walk.last(), closing) << "the last picture is the closing screen as it was";
}

struct CellsCase {
  const char* name;
  std::vector<std::string> environment;
  const char* menu_top;  // how the menu's row 1 starts
  const char* left;      // the cells left and right of the version row's text
  const char* right;
};

void PrintTo(const CellsCase& c, std::ostream* os) {
  *os << c.name;
}

// Braille patterns are U+2800 to U+28FF: E2 A0 80 to E2 A3 BF in UTF-8.
bool HasBraille(const std::string& text) {
  for (std::size_t at = text.find('\xE2'); at != std::string::npos && at + 1 < text.size();
       at = text.find('\xE2', at + 1)) {
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second >= 0xA0 && second <= 0xA3) return true;
  }
  return false;
}

class CellForms : public ::testing::TestWithParam<CellsCase> {};

// One session (choice 3 with 100): box lines and circles in the form chosen, the texts the same.
TEST_P(CellForms, ShowBoxLinesAsChosen) {
  const CellsCase& c = GetParam();
  const auto run = RunProgram("3\r100\r\r10\r\r", c.environment);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  ScreenWalk walk(Screens(run.standard_output));
  const auto& menu = walk.Next(2, "KRYVON CALCULATOR");
  ASSERT_EQ(menu.size(), 25u);
  EXPECT_EQ(menu[0].rfind(c.menu_top, 0), 0u) << menu[0];
  EXPECT_EQ(menu[1],
            std::string(c.left) +
                "VER. 2.00                   KRYVON CALCULATOR                     10/20/91" +
                c.right);
  walk.Next(8, " Converted to HP is 2.357 Horsepower");
  EXPECT_EQ(HasBraille(run.standard_output), HasBraille(c.menu_top))
      << "braille in the braille form only";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CellForms,
    ::testing::Values(
        CellsCase{"Braille",
                  {"KRYVON_CELLS=braille", "LC_ALL=C"},
                  "\u28B0\u2876\u2836\u2836",
                  "\u28B8\u2847  ",
                  "\u28B8\u2847"},
        CellsCase{"Ascii",
                  {"KRYVON_CELLS=ascii", "LC_ALL=C.UTF-8"},
                  "+-----------------------------------------------------------------------------"
                  "-+",
                  "||  ",
                  "||"},
        CellsCase{"Blank", {"KRYVON_CELLS=blank"}, "", "    ", ""},
        CellsCase{"DefaultInAUtf8Locale",
                  {"LC_ALL=C.UTF-8"},
                  "\u28B0\u2876",
                  "\u28B8\u2847  ",
                  "\u28B8\u2847"},
        CellsCase{"DefaultInTheCLocale", {"LC_ALL=C"}, "+-", "||  ", "||"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CellFormsTest, UnknownFormIsRefused) {
  const auto run = RunProgram("10\r\r", {"KRYVON_CELLS=dots"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_error,
            "kryvon: KRYVON_CELLS=dots is not known; use braille, ascii, box or blank\n");
  EXPECT_TRUE(run.snapshots.empty());
  EXPECT_EQ(run.standard_output, "");
}

// With box lines as blanks, one sed line pulls each result out of a piped run (as the README
// shows it): exactly one line per calculation, in order.
TEST(CellFormsTest, ResultsComeOutOfABlankTranscriptOneLineEach) {
  const auto run =
      RunProgram("1\r12000\r\r3\r100\r\r2\r60\r250\r\r9\r100\r\r10\r\r", {"KRYVON_CELLS=blank"});
  // sed -n -E 's/^ *(.*(Coverted|Converted|Converts|RATIO IS).*)/\1/p'
  const std::regex result("^ *(.*(Coverted|Converted|Converts|RATIO IS).*)");
  std::vector<std::string> results;
  for (const std::string& line : Split(run.standard_output, "\n")) {
    if (std::smatch match; std::regex_match(line, match, result)) results.push_back(match[1]);
  }
  EXPECT_EQ(results,
            (std::vector<std::string>{
                "BTUs Coverted to Watts = 3514.44 watts", "Converted to HP is 2.357 Horsepower",
                "PUMPING RATIO IS 3.533334 :1", "Converts to  212 degrees Fahrenheit."}))
      << run.standard_output;
}

struct PipedLinesCase {
  const char* name;
  std::string input;
  bool hint;
};

void PrintTo(const PipedLinesCase& c, std::ostream* os) {
  *os << c.name;
}

class PipedLineEnds : public ::testing::TestWithParam<PipedLinesCase> {};

// Input that ends while a line is awaited, after line feeds and no carriage return: one more line
// on standard error names the rule and the cure; the report and the status stay as they are.
TEST_P(PipedLineEnds, LineFeedsAloneGetAHint) {
  const PipedLinesCase& c = GetParam();
  const auto run = RunProgram(c.input);
  EXPECT_EQ(run.exit_status, 0);
  const std::string hint =
      "kryvon: the input's lines end in line feeds alone, but each line must end with a "
      "carriage return (byte 13); feed a text file through sed 's/$/\\r/'\n";
  EXPECT_EQ(run.standard_error, c.hint ? hint : "") << run.standard_error;
  const auto screens = Screens(run.standard_output);
  ASSERT_FALSE(screens.empty());
  bool reported = false;
  for (const std::string& row : screens.back()) {
    reported = reported || row.find("Input past end of file") != std::string::npos;
  }
  EXPECT_EQ(reported, c.name != std::string("EndsByChoiceTen")) << run.standard_output;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedLineEnds,
                         ::testing::Values(PipedLinesCase{"LineFeedsOnly", "3\n100\n", true},
                                           PipedLinesCase{"OneLineFeed", "3\n", true},
                                           PipedLinesCase{"CarriageReturnsAndLineFeeds",
                                                          "3\r\n100\r\n", false},
                                           PipedLinesCase{"CarriageReturnsOnly", "3\r100\r", false},
                                           PipedLinesCase{"NoLineEndAtAll", "3", false},
                                           PipedLinesCase{"EndsByChoiceTen", "\n10\r\r", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(TranscriptTest, ClosedStandardOutputEndsOnlyTheTranscript) {
  const std::string input = "3\r100\r\r10\r\r";
  // Standard output is a pipe nobody reads: every write of the transcript fails.
  Launch launch(Input::Pipe, Output::BrokenPipe);
  ASSERT_TRUE(launch.Type(input));
  launch.CloseInput();
  ASSERT_TRUE(launch.WaitForExit());
  EXPECT_EQ(launch.exit_status(), std::optional<int>(0)) << "not ended by SIGPIPE";
  // Every snapshot was still taken: as many as in a run whose output is read to the end.
  const auto full = RunProgram(input);
  EXPECT_EQ(launch.Snapshots().size(), full.snapshots.size());
  EXPECT_FALSE(full.snapshots.empty());
}

}  // namespace
}  // namespace kryvon
