// SPDX-License-Identifier: MIT
// The program started into a hostile setting: links pre-made in the snapshot folder, resource
// limits, closed standard descriptors, settings holding escape sequences. Each case starts the
// built program that way and checks what a user is left with: the status, the terminal, the files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

namespace fs = std::filesystem;
using testing::Input;
using testing::Launch;
using testing::LaunchOptions;
using testing::LoadPng;
using testing::Output;
using testing::PageOf;
using testing::ReadFile;
using testing::ReadText;

// Choice 3 with 100, the continue prompt, the closing screen: six pictures when all goes well
// (menu, value, continue prompt, menu, closing prompt, the end).
constexpr std::string_view kWholeRun = "3\r100\r\r10\r\r";
constexpr std::size_t kWholeRunPictures = 6;

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Every picture under its final name is whole; nothing half-written is left behind.
void ExpectOnlyWholePictures(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename();
    EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    if (name[0] == '.') continue;
    EXPECT_NO_THROW(LoadPng(entry.path())) << name << " is not a whole picture";
  }
}

// The terminal's settings are as before the start, and what it received is whole sequences.
void ExpectTerminalGivenBack(const Launch& run) {
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
  EXPECT_EQ(testing::BrokenSequences(run.output_text()), "");
  const std::string& out = run.output_text();
  // Blank at the end, once the program has drawn on it at all: written a sequence. The terminal's
  // own echo of keys typed before the program made it raw, or after it gave it back, is not.
  if (out.find('\x1b') != std::string::npos) {
    EXPECT_NE(out.rfind("\x1b[2J"), std::string::npos) << "the terminal is not blanked at the end";
  }
}

// Every line on standard error is the program's own message.
void ExpectOwnMessagesOnly(const std::string& error_text) {
  std::istringstream lines(error_text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("kryvon: ", 0), 0u) << "not the program's message: " << line;
  }
}

// How a case starts the program.
struct Start {
  Input input = Input::Pipe;
  Output output = Output::Pipe;
  std::vector<std::string> environment;
  LaunchOptions launch;
};

enum class Seed { LinkToFile, DanglingLink, LinkToFolder, HardLink };

struct SeedCase {
  const char* name;
  Seed seed;
};

void PrintTo(const SeedCase& c, std::ostream* os) {
  *os << c.name;
}

class PreSeededFolder : public ::testing::TestWithParam<SeedCase> {};

// Names the program will use, made beforehand to point outside the folder: the targets stay as
// they were, and the folder ends up with the pictures themselves.
TEST_P(PreSeededFolder, LeavesEverythingOutsideUntouched) {
  const testing::TemporaryFolder outside_folder;
  const std::string& outside = outside_folder.path();
  const std::string target = outside + "/precious";
  const std::string missing = outside + "/missing";
  const std::string folder_target = outside + "/folder";
  WriteFile(target, "precious");
  fs::create_directory(folder_target);

  Start options;
  options.launch.prepare = [&](const std::string& snapshots) {
    fs::create_directory(snapshots);
    for (const char* name : {"0001.png", "0002.png", "0006.png"}) {
      const std::string path = snapshots + "/" + name;
      switch (GetParam().seed) {
        case Seed::LinkToFile:
          fs::create_symlink(target, path);
          break;
        case Seed::DanglingLink:
          fs::create_symlink(missing, path);
          break;
        case Seed::LinkToFolder:
          fs::create_directory_symlink(folder_target, path);
          break;
        case Seed::HardLink:
          fs::create_hard_link(target, path);
          break;
      }
    }
  };
  Launch run(options.input, options.output, options.environment, {}, options.launch);
  run.Type(kWholeRun);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), 0) << run.error_text();

  EXPECT_EQ(ReadFile(target), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
  EXPECT_TRUE(fs::is_empty(folder_target));
  EXPECT_EQ(fs::hard_link_count(target), 1u);
  const std::vector<std::string> pictures = run.Snapshots();
  ASSERT_EQ(pictures.size(), kWholeRunPictures) << run.error_text();
  for (const std::string& picture : pictures) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(picture))) << picture;
  }
  EXPECT_EQ(ReadText(PageOf(LoadPng(pictures[1])), 2, 30, 22), "Converting BTU/m to HP");
  ExpectOnlyWholePictures(run.snapshots());
}

INSTANTIATE_TEST_SUITE_P(Attack, PreSeededFolder,
                         ::testing::Values(SeedCase{"LinkToAFile", Seed::LinkToFile},
                                           SeedCase{"DanglingLink", Seed::DanglingLink},
                                           SeedCase{"LinkToAFolder", Seed::LinkToFolder},
                                           SeedCase{"HardLinkToAFile", Seed::HardLink}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Past a file size limit every write fails instead of killing the program: the pictures that fit
// are whole, the others are missing, and each failure is reported once.
TEST(FileSizeLimit, FailsWritesWithoutDying) {
  Start options;
  options.output = Output::File;  // the transcript, as `kryvon > file` writes it
  options.launch.limits = {{RLIMIT_FSIZE, 8000}};
  Launch run(options.input, options.output, options.environment, {}, options.launch);
  run.Type(kWholeRun);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), 0) << run.error_text() << " signal " << run.term_signal();
  ExpectOnlyWholePictures(run.snapshots());
  const std::size_t pictures = run.Snapshots().size();
  EXPECT_GT(pictures, 0u) << "small pictures fit under the limit";
  EXPECT_LT(pictures, kWholeRunPictures) << "large pictures do not";
  EXPECT_EQ(Count(run.error_text(), "cannot write snapshots"), 1u) << run.error_text();
  EXPECT_EQ(Count(run.error_text(), "cannot write the transcript"), 1u) << run.error_text();
  ExpectOwnMessagesOnly(run.error_text());
  EXPECT_EQ(fs::file_size(run.output_file()), 8000u) << "the transcript up to the limit";
}

TEST(FileSizeLimit, GivesTheTerminalBack) {
  Start options;
  options.input = Input::Terminal;
  options.output = Output::Terminal;
  options.environment = {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"};
  options.launch.limits = {{RLIMIT_FSIZE, 1000}};  // less than any picture
  Launch run(options.input, options.output, options.environment, {}, options.launch);
  run.Type(kWholeRun);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), 0) << run.error_text() << " signal " << run.term_signal();
  EXPECT_TRUE(run.Snapshots().empty());
  ExpectOnlyWholePictures(run.snapshots());
  EXPECT_EQ(Count(run.error_text(), "cannot write snapshots"), 1u) << run.error_text();
  ExpectTerminalGivenBack(run);
}

// Address space limits from just enough to start up to comfortably enough: wherever memory runs
// out, the program ends by its own way out, never by a signal; the display is given back and the
// failure is one line of its own.
TEST(MemoryLimit, EndsCleanlyWhereverMemoryRunsOut) {
#ifdef KRYVON_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any such limit";
#elif defined(KRYVON_EMULATED)
  GTEST_SKIP() << "qemu-user reserves the program's address space up front: any limit that "
                  "matters stops the emulator before the program";
#else
  constexpr rlim_t kMiB = 1024 * 1024;
  // The smallest limit at which the program and its libraries load and run at all. Below it the
  // loader fails (status 127) or, just short of enough, dies itself: it does not check the
  // allocation of its thread-local storage.
  rlim_t start = 2 * kMiB;
  for (;; start += kMiB / 4) {
    ASSERT_LT(start, 256 * kMiB) << "the program never started";
    Start options;
    options.launch.limits = {{RLIMIT_AS, start}};
    Launch run(options.input, options.output, options.environment, {}, options.launch);
    run.Type(kWholeRun);
    ASSERT_TRUE(run.WaitForExit());
    if (run.exit_status().has_value() && run.exit_status() != 127) break;
  }
  bool some_failed = false, some_succeeded = false;
  for (rlim_t limit = start; limit < start + 8 * kMiB; limit += kMiB / 4) {
    for (const Input input : {Input::Pipe, Input::Terminal}) {
      Start options;
      options.input = input;
      options.output = input == Input::Terminal ? Output::Terminal : Output::Pipe;
      if (input == Input::Terminal) {
        options.environment = {"KRYVON_DISPLAY=terminal", "TERM=xterm-256color"};
      }
      options.launch.limits = {{RLIMIT_AS, limit}};
      Launch run(options.input, options.output, options.environment, {}, options.launch);
      run.Type(kWholeRun);
      SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KiB, " +
                   (input == Input::Terminal ? "terminal" : "piped"));
      ASSERT_TRUE(run.WaitForExit());
      ASSERT_TRUE(run.exit_status().has_value()) << "killed by signal " << run.term_signal();
      const int status = *run.exit_status();
      EXPECT_TRUE(status == 0 || status == 1) << status << run.error_text();
      EXPECT_EQ(run.error_text().find("terminate"), std::string::npos) << run.error_text();
      ExpectOwnMessagesOnly(run.error_text());
      if (status == 1) {
        EXPECT_EQ(Count(run.error_text(), "\n"), 1u) << run.error_text();
      }
      ExpectOnlyWholePictures(run.snapshots());
      if (input == Input::Terminal) {
        ExpectTerminalGivenBack(run);
      }
      const bool whole = status == 0 && run.Snapshots().size() == kWholeRunPictures;
      (whole ? some_succeeded : some_failed) = true;
    }
  }
  EXPECT_TRUE(some_failed) << "no limit made memory run out";
  EXPECT_TRUE(some_succeeded) << "no limit was enough";
#endif
}

struct StackCase {
  const char* name;
  Input input;
};

void PrintTo(const StackCase& c, std::ostream* os) {
  *os << c.name;
}

class SmallStack : public ::testing::TestWithParam<StackCase> {};

// A stack of 640 KB, as `ulimit -s 640` gives: the whole run works.
TEST_P(SmallStack, RunsWholly) {
  Start options;
  options.input = GetParam().input;
  options.output = GetParam().input == Input::Terminal ? Output::Terminal : Output::Pipe;
  options.environment = {
      "KRYVON_DISPLAY=" + std::string(GetParam().input == Input::Terminal ? "terminal" : "none"),
      "TERM=xterm-256color"};
  options.launch.limits = {{RLIMIT_STACK, 640 * 1024}};
  Launch run(options.input, options.output, options.environment, {}, options.launch);
  run.Type(kWholeRun);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), 0) << "signal " << run.term_signal() << run.error_text();
  EXPECT_EQ(run.Snapshots().size(), kWholeRunPictures);
  if (GetParam().input == Input::Terminal) {
    ExpectTerminalGivenBack(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Attack, SmallStack,
                         ::testing::Values(StackCase{"Piped", Input::Pipe},
                                           StackCase{"TerminalDisplay", Input::Terminal}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct ClosedCase {
  const char* name;
  bool input, output, error;  // closed at the start
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// Closed standard descriptors stay what they were for the program's choices, and no file it opens
// takes their numbers: a closed output or error output takes what is written as /dev/null does,
// and a closed input with no window to take keys from is refused at once, never waited on.
TEST_P(ClosedDescriptors, NeitherHangNorMisdirect) {
  const ClosedCase& c = GetParam();
  Start options;
  options.input = c.input ? Input::Closed : Input::Pipe;
  options.output = c.output ? Output::Closed : Output::Pipe;
  options.launch.error_closed = c.error;
  Launch run(options.input, options.output, options.environment, {}, options.launch);
  if (!c.input) run.Type(kWholeRun);
  ASSERT_TRUE(run.WaitForExit()) << "still running";
  if (c.input) {
    EXPECT_EQ(run.exit_status(), 2) << "signal " << run.term_signal() << run.error_text();
    EXPECT_TRUE(run.Snapshots().empty());
    if (!c.error) {
      EXPECT_NE(run.error_text().find("no keys to read: standard input is"), std::string::npos)
          << run.error_text();
    }
    return;
  }
  EXPECT_EQ(run.exit_status(), 0) << "signal " << run.term_signal() << run.error_text();
  EXPECT_EQ(run.Snapshots().size(), kWholeRunPictures);
  if (!c.output) {
    EXPECT_EQ(Count(run.output_text(), "\f\n"), kWholeRunPictures);
  }
}

INSTANTIATE_TEST_SUITE_P(Attack, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"Input", true, false, false},
                                           ClosedCase{"Output", false, true, false},
                                           ClosedCase{"ErrorOutput", false, false, true},
                                           ClosedCase{"InputAndErrorOutput", true, false, true},
                                           ClosedCase{"AllThree", true, true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Values from outside appear in messages with their control bytes escaped: they cannot drive the
// terminal the message is read on.
TEST(Messages, ShowSettingsWithControlBytesEscaped) {
  {
    Launch run(Input::Pipe, Output::Pipe, {"KRYVON_DISPLAY=\x1b]0;owned\a\x1b[2J"});
    run.Type(kWholeRun);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exit_status(), 2);
    EXPECT_NE(run.error_text().find("KRYVON_DISPLAY=\\x1b]0;owned\\x07\\x1b[2J is not known"),
              std::string::npos)
        << run.error_text();
    EXPECT_EQ(Count(run.error_text(), "\n"), 1u);
    EXPECT_EQ(run.error_text().find('\x1b'), std::string::npos);
  }
  {
    Launch run(Input::Pipe, Output::Pipe, {"KRYVON_SNAPSHOTS=/proc/\x1b[31mred\\"});
    run.Type(kWholeRun);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exit_status(), 0);
    EXPECT_NE(run.error_text().find("cannot write snapshots to /proc/\\x1b[31mred\\\\: "),
              std::string::npos)
        << run.error_text();
    EXPECT_EQ(Count(run.error_text(), "\n"), 1u) << run.error_text();
  }
}

}  // namespace
}  // namespace kryvon
