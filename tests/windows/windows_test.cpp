// SPDX-License-Identifier: MIT
// kryvon.exe under Wine answers as the Linux program does: its command line, piped keys with
// Windows' own line ends, and its window on an X server of the test's own (Wine draws Windows'
// windows there), typed into with xdotool, its copy read with xclip, closed as a window manager
// closes it. Each test ends its Wine server and leaves no process of the prefix behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "console/picture.h"
#include "tests/support/command_output.h"
#include "tests/support/leftovers.h"
#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/screen_reader.h"
#include "tests/support/tmux.h"
#include "tests/support/xvfb.h"
// X11 comes last: its macros (None, Bool, Status) break headers included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kryvon {
namespace {

using testing::CommandOutput;

const char kTitle[] = "Kryvon Calculator";

// The Linux program's run of the same: standard output, standard error and exit status.
struct NativeRun {
  std::string output, error;
  int status = -1;
};

NativeRun RunNative(const std::string& input, const std::string& arguments,
                    const std::string& settings = "") {
  testing::TemporaryFolder folder;
  const std::string error_file = folder.path() + "/error";
  const std::string input_file = folder.path() + "/input";
  {
    std::FILE* file = std::fopen(input_file.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
  }
  NativeRun run;
  int status = 0;
  run.output = CommandOutput("env -u DISPLAY -u WAYLAND_DISPLAY KRYVON_DISPLAY=none " + settings +
                                 " '" KRYVON_NATIVE_BINARY "' " + arguments + " < '" + input_file +
                                 "' 2> '" + error_file + "'",
                             &status);
  run.error = testing::ReadFile(error_file);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

void EndWineServer() {
  CommandOutput("WINEPREFIX='" KRYVON_WINE_PREFIX "' wineserver -k 2>/dev/null");
}

// Every test starts a Wine server of its own (Wine's desktop process keeps the display of the
// first program of a server), ends it, and checks that nothing of the prefix lives on.
class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    EndWineServer();
    testing::AdoptOrphans();
  }
  void TearDown() override {
    EndWineServer();
    testing::ExpectNoneLeft("WINEPREFIX=" KRYVON_WINE_PREFIX);
  }
};

struct CommandLineCase {
  const char* name;
  const char* arguments;
};

void PrintTo(const CommandLineCase& tested, std::ostream* out) {
  *out << tested.name;
}

class CommandLine : public UnderWine, public ::testing::WithParamInterface<CommandLineCase> {};

// --help, --version and a refused argument: the same text on the same streams, the same status.
TEST_P(CommandLine, AnswersAsOnLinux) {
  const testing::ProgramRun run = testing::RunProgram("", {}, Words(GetParam().arguments));
  const NativeRun native = RunNative("", GetParam().arguments);
  EXPECT_EQ(run.exit_status, native.status);
  EXPECT_EQ(run.standard_output, native.output);
  EXPECT_EQ(run.standard_error, native.error);
}

INSTANTIATE_TEST_SUITE_P(Windows, CommandLine,
                         ::testing::Values(CommandLineCase{"Help", "--help"},
                                           CommandLineCase{"ShortHelp", "-h"},
                                           CommandLineCase{"Version", "--version"},
                                           CommandLineCase{"ShortVersion", "-V"},
                                           CommandLineCase{"Refused", "--colour"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct PipedCase {
  const char* name;
  std::string input;
  const char* settings;
};

void PrintTo(const PipedCase& tested, std::ostream* out) {
  *out << tested.name;
}

class PipedKeys : public UnderWine, public ::testing::WithParamInterface<PipedCase> {};

// Bytes go in and out as they are: a carriage return is Enter and the line feed after it nothing
// (a Windows text file), a line feed alone is no Enter (the cure is named on standard error),
// and the transcript's lines end in line feeds alone.
TEST_P(PipedKeys, GiveTheLinuxProgramsTranscript) {
  const PipedCase& tested = GetParam();
  const testing::ProgramRun run = testing::RunProgram(tested.input, Words(tested.settings));
  const NativeRun native = RunNative(tested.input, "", tested.settings);
  EXPECT_EQ(run.exit_status, native.status);
  EXPECT_EQ(run.standard_output, native.output);
  EXPECT_EQ(run.standard_error, native.error);
  EXPECT_EQ(run.standard_output.find("\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PipedKeys,
    ::testing::Values(PipedCase{"WindowsLineEnds", "3\r\n100\r\n\r\n10\r\n\r\n",
                                "KRYVON_CELLS=blank"},
                      PipedCase{"LineFeedsAlone", "3\n100\n", "KRYVON_CELLS=blank"},
                      PipedCase{"BoxLinesAsBraille", "9\r-40\r\r10\r\r", "KRYVON_CELLS=braille"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A folder named in UTF-8 outside ASCII is that folder (through the wide-character file
// functions, not the ANSI code page), each picture arrives whole under its name replacing a link
// planted there without writing through it, and the pictures are the Linux program's.
TEST_F(UnderWine, SnapshotsGoToAFolderOfAUtf8Name) {
  testing::TemporaryFolder folder;
  const std::string snapshots = folder.path() + "/K\xc3\xa4lte-\xe5\x86\xb7";
  const std::string outside = folder.path() + "/outside";
  ASSERT_EQ(std::system(("mkdir '" + snapshots + "' && echo kept > '" + outside + "' && ln -s '" +
                         outside + "' '" + snapshots + "/0001.png'")
                            .c_str()),
            0);
  const std::string keys = "3\r100\r\r10\r\r";
  const testing::ProgramRun run = testing::RunProgram(keys, {"KRYVON_SNAPSHOTS=" + snapshots});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(testing::ReadFile(outside), "kept\n") << "written through the planted link";
  testing::TemporaryFolder native;
  RunNative(keys, "", "KRYVON_SNAPSHOTS=" + native.path());
  for (int number = 1; number <= 6; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.png", number);
    const std::string picture = testing::ReadFile(snapshots + name);
    EXPECT_FALSE(picture.empty()) << name << " is missing";
    EXPECT_TRUE(picture == testing::ReadFile(native.path() + name)) << name << " differs";
  }
  EXPECT_EQ(CommandOutput("find '" + snapshots + "' -type l"), "") << "the link is still there";
}

// Whether a snapshot in `folder` shows `text` in one of its rows.
bool SnapshotShows(const std::string& folder, const std::string& text) {
  for (int number = 1;; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.png", number);
    const std::string path = folder + name;
    if (testing::ReadFile(path).empty()) return false;
    const Page page = testing::PageOf(testing::LoadPng(path));
    for (int row = 1; row <= kRows; ++row) {
      if (testing::RowText(page, row).find(text) != std::string::npos) return true;
    }
  }
}

template <typename Done>
bool WaitUntil(Done done) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The terminal presentation on Wine's console, the program started in a tmux pane (Wine's console
// on the pane's terminal): the keys come through the console's virtual-terminal input and the
// terminal's key parser (an editing key too), and the program's own way out ends it with status 0.
// Wine's console does not draw the presentation's DEC private modes (cursor visibility, wrap), so
// the picture is read from the snapshots, not from the pane.
TEST_F(UnderWine, ConsoleKeysReachTheTerminalPresentation) {
  KRYVON_REQUIRE_TOOL(testing::ToolInstalled("tmux"),
                      "tmux is not installed (Debian package tmux)");
  testing::TemporaryFolder folder;
  const std::string snapshots = folder.path() + "/snapshots";
  const std::string status = folder.path() + "/status";
  testing::TmuxServer tmux("kryvon-wine-console");
  tmux.Run("new-session -d -x 80 -y 25 \"env KRYVON_DISPLAY=terminal KRYVON_SNAPSHOTS=" +
           snapshots + " '" KRYVON_BINARY "' 2>/dev/null; echo \\$? > " + status + "; sleep 600\"");
  auto pictures = [&] {
    for (int count = 0;; ++count) {
      char name[16];
      std::snprintf(name, sizeof name, "/%04d.png", count + 1);
      if (testing::ReadFile(snapshots + name).empty()) return count;
    }
  };
  ASSERT_TRUE(WaitUntil([&] { return pictures() >= 1; })) << "the menu never came";
  tmux.Run("send-keys 3 Enter");
  ASSERT_TRUE(WaitUntil([&] { return pictures() >= 2; })) << "the choice never came";
  // The arrows reach the line editor as the console's sequences: "000", three times Left, and
  // "1" over the first 0 is 100.
  tmux.Run("send-keys 000 Left Left Left 1 Enter");
  EXPECT_TRUE(WaitUntil([&] { return SnapshotShows(snapshots, "2.357 Horsepower"); }))
      << "no result of 100";
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(WaitUntil([&] { return pictures() >= 4; })) << "the menu never came back";
  tmux.Run("send-keys 10 Enter");
  ASSERT_TRUE(WaitUntil([&] { return pictures() >= 5; })) << "the closing screen never came";
  tmux.Run("send-keys Enter");
  EXPECT_TRUE(WaitUntil([&] { return !testing::ReadFile(status).empty(); })) << "never ended";
  EXPECT_EQ(testing::ReadFile(status), "0\n");
}

// The window's contents as the X server holds them.
std::optional<testing::Picture> CaptureWindow(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr) return std::nullopt;
  testing::Picture picture{attributes.width, attributes.height, {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture.pixels.push_back(Rgb{static_cast<std::uint8_t>((pixel >> 16) & 0xFF),
                                   static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                                   static_cast<std::uint8_t>(pixel & 0xFF)});
    }
  }
  XDestroyImage(image);
  return picture;
}

// The 640 x 350 screen that the window shows in its largest centred 4:3 rectangle: each screen
// pixel's colour at its centre there.
testing::Picture ShownScreen(const testing::Picture& window) {
  int width = window.width;
  int height = window.width * 3 / 4;
  if (height > window.height) {
    height = window.height;
    width = window.height * 4 / 3;
  }
  const int left = (window.width - width) / 2;
  const int top = (window.height - height) / 2;
  testing::Picture screen{kScreenWidth, kScreenHeight, {}};
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    for (int sx = 0; sx < kScreenWidth; ++sx) {
      screen.pixels.push_back(window.At(left + (2 * sx + 1) * width / (2 * kScreenWidth),
                                        top + (2 * sy + 1) * height / (2 * kScreenHeight)));
    }
  }
  return screen;
}

// Asks the window to close as a window manager's close button does.
bool CloseWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XFlush(display);
  return sent;
}

class WindowUnderWine : public UnderWine {
 protected:
  void SetUp() override {
    UnderWine::SetUp();
    for (const char* tool : {"xdotool", "xclip"}) {
      KRYVON_REQUIRE_TOOL(testing::ToolInstalled(tool),
                          tool << " is not installed (Debian package " << tool << ")");
    }
    const std::string why = server_.Start("1600x1200x24");
    KRYVON_REQUIRE_TOOL(why.empty(), why);
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    run_.reset();
    UnderWine::TearDown();
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  std::string X() const { return "DISPLAY=" + server_.display() + " "; }

  testing::XvfbServer server_;
  Display* display_ = nullptr;
  std::unique_ptr<testing::Launch> run_;
};

// The menu as the window shows it is the Linux program's snapshot of the menu, pixel for pixel,
// sharp at 4:3; a conversion typed into the window shows its result, Ctrl+Shift+C puts the screen
// on the X clipboard, and closing the window ends the program with its last picture and status 0.
TEST_F(WindowUnderWine, ShowsTheMenuConvertsCopiesAndCloses) {
  run_ = std::make_unique<testing::Launch>(
      testing::Input::Null, testing::Output::Pipe,
      std::vector<std::string>{"KRYVON_DISPLAY=window", "DISPLAY=" + server_.display(),
                               "KRYVON_CELLS=blank"});
  ASSERT_TRUE(run_->WaitForSnapshots(1)) << "the menu never came: " << run_->error_text();
  std::string ids;
  server_.Xdotool("search --sync --onlyvisible --name '^Kryvon Calculator$'", &ids);
  ASSERT_FALSE(ids.empty()) << "no window called " << kTitle;
  const Window window = std::stoul(ids);

  testing::TemporaryFolder native_folder;
  RunNative("10\r\r", "", "KRYVON_SNAPSHOTS=" + native_folder.path());
  const testing::Picture native_menu = testing::LoadPng(native_folder.path() + "/0001.png");
  std::optional<testing::Picture> shown;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::optional<testing::Picture> captured = CaptureWindow(display_, window);
    if (captured && captured->width >= kScreenWidth) {
      shown = ShownScreen(*captured);
      if (shown->pixels == native_menu.pixels) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown.has_value()) << "the window could not be read";
  EXPECT_TRUE(shown->pixels == native_menu.pixels)
      << "the window shows another menu than the snapshot:\n"
      << testing::RowText(testing::PageOf(*shown), 3);

  ASSERT_TRUE(server_.TypeIntoWindow(kTitle, {"type 3", "key Return", "type 100", "key Return"}));
  EXPECT_TRUE(run_->WaitForOutput("Converted to HP is 2.357 Horsepower")) << run_->output_text();

  std::string copied;
  for (int attempt = 0; attempt < 50 && copied.find("2.357 Horsepower") == std::string::npos;
       ++attempt) {
    server_.Xdotool("key --clearmodifiers ctrl+shift+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    copied = CommandOutput(X() + "timeout 5 xclip -o -selection clipboard 2>/dev/null");
  }
  EXPECT_NE(copied.find("Converted to HP is 2.357 Horsepower"), std::string::npos) << copied;

  const std::size_t pictures = run_->Snapshots().size();
  ASSERT_TRUE(CloseWindow(display_, window));
  ASSERT_TRUE(run_->WaitForExit()) << "still running after its window was closed";
  EXPECT_EQ(run_->exit_status(), std::optional<int>(0)) << run_->error_text();
  EXPECT_GT(run_->Snapshots().size(), pictures) << "no last picture";
}

}  // namespace
}  // namespace kryvon
