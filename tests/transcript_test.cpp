#include "platform/text/transcript.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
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
  EXPECT_NE(screens[1][4].find("BTU per Hour?"), std::string::npos);
  const auto& result = screens[2];
  EXPECT_NE(result[4].find("BTU per Hour? 12000"), std::string::npos);
  EXPECT_NE(result[11].find("BTUs Coverted to Watts = 3514.44 watts"), std::string::npos)
      << result[11];
  EXPECT_NE(screens[3][15].find("10.) Quit and exit to DOS"), std::string::npos);
  EXPECT_NE(screens[4][6].find("Thanks for using KRYVON ver. 2.00."), std::string::npos);
  EXPECT_EQ(screens[4][19], "                         press any key when finished?");
  EXPECT_EQ(screens[5], screens[4]);
}

TEST(TranscriptTest, ClosedStandardOutputEndsOnlyTheTranscript) {
  const std::string input = "3\r100\r\r10\r\r";
  const std::string folder = ::testing::TempDir() + "kryvon-transcript-" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  // Standard output is a pipe nobody reads: every write of the transcript fails.
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    setenv("KRYVON_DISPLAY", "none", 1);
    setenv("KRYVON_SNAPSHOTS", (folder + "/shots").c_str(), 1);
    execl(KRYVON_BINARY, "kryvon", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Every snapshot was still taken: as many as in a run whose output is read to the end.
  const auto full = RunProgram(input);
  std::size_t shots = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder + "/shots"))
    ++shots;
  EXPECT_EQ(shots, full.snapshots.size());
  EXPECT_GT(shots, 0u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kryvon
