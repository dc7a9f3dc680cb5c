#include "platform/transcript.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/font.h"
#include "tests/support/program_run.h"

namespace kryvon {
namespace {

using testing::RunProgram;

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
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

void PutGlyph(Page& page, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const bool on = kFont[code][y] & (0x80 >> x);
      page[((row - 1) * kCellHeight + y) * kScreenWidth + (column - 1) * kCellWidth + x] =
          on ? attribute : 0;
    }
  }
}

TEST(TranscriptTest, RowsAreTextWithoutTrailingBlanksThenAFormFeedLine) {
  auto page = std::make_unique<Page>();
  const Palette palette{};
  PutGlyph(*page, 1, 1, 'H', 15);
  PutGlyph(*page, 1, 2, 'i', 14);
  PutGlyph(*page, 1, 4, '!', 10);
  PutGlyph(*page, 25, 80, 130, 15);
  for (int x = 0; x < 16; ++x) (*page)[(14 * 2 + 4) * kScreenWidth + x] = 6;  // a line in row 3
  // The cursor mark on the blank after "Hi": it reads as that blank.
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) (*page)[y * kScreenWidth + 2 * kCellWidth + x] ^= 15;
  }
  Frame frame{true, page.get(), &palette, CursorMark{true, 1, 3, false, 15}};

  const std::string text = Transcript::Text(frame);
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
  EXPECT_EQ(Transcript::Text(Frame{}), std::string(25, '\n') + "\f\n");
}

TEST(TranscriptTest, ClosedPipeStopsTheTranscriptQuietly) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  auto page = std::make_unique<Page>();
  const Palette palette{};
  Transcript transcript(ends[1]);
  transcript.Show(Frame{true, page.get(), &palette, {}}, WaitPoint::Key);
  EXPECT_FALSE(transcript.stopped());  // a plain key wait is no snapshot moment
  transcript.Show(Frame{true, page.get(), &palette, {}}, WaitPoint::EntryStart);
  EXPECT_TRUE(transcript.stopped());
  transcript.Show(Frame{true, page.get(), &palette, {}}, WaitPoint::Leaving);
  close(ends[1]);
}

TEST(TranscriptTest, PipedRunReadsAsItsScreens) {
  const auto run = RunProgram("1\r12000\r\r10\r\r");
  EXPECT_EQ(run.exit_status, 0);
  const auto screens = Screens(run.standard_output);
  // Menu, value entry, continue prompt, menu, closing prompt, last picture.
  ASSERT_EQ(screens.size(), 6u) << run.standard_output;
  const auto& menu = screens[0];
  ASSERT_EQ(menu.size(), 25u);
  EXPECT_NE(menu[1].find("VER. 2.00"), std::string::npos);
  EXPECT_NE(menu[1].find("KRYVON CALCULATOR"), std::string::npos);
  EXPECT_NE(menu[6].find(" 1.) Convert BTU/hr to Watts"), std::string::npos);
  EXPECT_NE(menu[15].find("10.) Quit and exit to DOS"), std::string::npos);
  EXPECT_NE(menu[22].find(" 1 2 3 4 5 6 7 8 9 or 10? "), std::string::npos);
  EXPECT_NE(screens[1][4].find("BTU per Hour? "), std::string::npos);
  const auto& result = screens[2];
  EXPECT_NE(result[4].find("BTU per Hour? 12000"), std::string::npos);
  EXPECT_NE(result[11].find("BTUs Coverted to Watts =  3514.44  watts"), std::string::npos)
      << result[11];
  EXPECT_EQ(screens[3], menu);
  EXPECT_NE(screens[4].back().find(""), std::string::npos);
}

TEST(TranscriptTest, ClosedStandardOutputEndsOnlyTheTranscript) {
  const std::string folder = ::testing::TempDir() + "kryvon-transcript-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string command = "{ printf '3\\r100\\r\\r10\\r\\r' | env KRYVON_DISPLAY=none KRYVON_SNAPSHOTS='" +
                              folder + "/shots' '" KRYVON_BINARY "'; echo $? > '" + folder +
                              "/status'; } | head -c 100 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream status_file(folder + "/status");
  std::string status;
  std::getline(status_file, status);
  EXPECT_EQ(status, "0");
  // Every snapshot was still taken: the same as a run whose output is read to the end.
  const auto full = RunProgram("3\r100\r\r10\r\r");
  std::size_t shots = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder + "/shots")) ++shots;
  EXPECT_EQ(shots, full.snapshots.size());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kryvon
