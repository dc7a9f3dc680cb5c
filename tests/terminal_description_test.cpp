// SPDX-License-Identifier: MIT
// The terminal's capabilities as its compiled terminfo description gives them, read from the file
// itself: whole, cut short, or naming a terminal that the curses libraries refuse to set up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "platform/posix/stream_kind.h"
#include "platform/terminal/capabilities.h"
#include "tests/support/program_run.h"

namespace kryvon {
namespace {

constexpr const char* kTerm = "kryvon-test-term";

// The database's xterm-256color, changed by each case and planted alone as kTerm in TERMINFO.
class TerminalDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = testing::ReadFile(TerminfoEntry("xterm-256color"));
    ASSERT_GT(original_.size(), 12u) << "no xterm-256color in the terminfo database";
    mkdir((folder_.path() + "/k").c_str(), 0755);
    setenv("TERMINFO", folder_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TERMINFO"); }

  TerminalCapabilities Plant(const std::function<void(std::string&)>& change) {
    std::string bytes = original_;
    change(bytes);
    std::ofstream(folder_.path() + "/k/" + kTerm, std::ios::binary) << bytes;
    return ReadCapabilities(kTerm, "");
  }
  // Where the standard flags begin: after the header and the names.
  std::size_t FlagsAt() const {
    return 12 +
           (static_cast<std::uint8_t>(original_[2]) | static_cast<std::uint8_t>(original_[3]) << 8);
  }
  static void ExpectNothing(const TerminalCapabilities& capabilities) {
    EXPECT_EQ(capabilities.colours, ColourDepth::None);
    EXPECT_FALSE(capabilities.cursor_shape);
    EXPECT_FALSE(capabilities.bracketed_paste);
  }

  testing::TemporaryFolder folder_;
  std::string original_;
};

TEST_F(TerminalDescription, WholeGivesItsStandardAndExtendedCapabilities) {
  const TerminalCapabilities capabilities = Plant([](std::string&) {});
  EXPECT_EQ(capabilities.colours, ColourDepth::Palette256);
  EXPECT_TRUE(capabilities.cursor_shape);     // extended Ss
  EXPECT_TRUE(capabilities.bracketed_paste);  // extended BE and BD
  EXPECT_TRUE(capabilities.repeat);           // standard rep
  EXPECT_FALSE(capabilities.linux_console);
}

// The curses libraries take a description whole or not at all: one cut short anywhere past its
// standard part's header, its extended capabilities included, describes nothing.
TEST_F(TerminalDescription, CutShortDescribesNothing) {
  for (const std::size_t kept : {std::size_t{11}, FlagsAt() + 3, original_.size() / 2,
                                 original_.size() - 40, original_.size() - 1}) {
    SCOPED_TRACE(kept);
    ExpectNothing(Plant([kept](std::string& bytes) { bytes.resize(kept); }));
  }
}

TEST_F(TerminalDescription, GenericOrPrintingTerminalDescribesNothing) {
  for (const std::size_t flag : {6, 7}) {  // gn, hc
    SCOPED_TRACE(flag);
    ExpectNothing(Plant([&](std::string& bytes) { bytes[FlagsAt() + flag] = 1; }));
  }
}

TEST_F(TerminalDescription, UnknownMagicDescribesNothing) {
  ExpectNothing(Plant([](std::string& bytes) { bytes[0] = 0x1F; }));
}

}  // namespace
}  // namespace kryvon
