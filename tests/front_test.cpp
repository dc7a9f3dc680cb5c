// SPDX-License-Identifier: MIT
// Each front's wiring, in the process: the terminal front on a pseudo-terminal (its keys held while
// the terminal is too small for the picture, the picture drawn again on a resize), the piped front
// on a socket with a window that must go on answering its events, the window front's keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/fronts.h"
#include "console/screen.h"
#include "platform/posix/signals.h"
#include "tests/support/scripted_keys.h"

namespace kryvon {
namespace {

constexpr int kPatience_ms = 5000;

// A pseudo-terminal of a given size; the front works on its terminal side, the test types into
// and reads from its other side.
class PseudoTerminal {
 public:
  PseudoTerminal(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&outer_, &inner_, nullptr, nullptr, &size) != 0) outer_ = inner_ = -1;
  }
  ~PseudoTerminal() {
    if (inner_ >= 0) close(inner_);
    if (outer_ >= 0) close(outer_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool open() const { return inner_ >= 0; }
  FrontStreams streams() const { return {inner_, inner_}; }

  // Types `bytes` and waits until the terminal side can read them.
  bool Type(std::string_view bytes) {
    if (write(outer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      return false;
    pollfd readable{inner_, POLLIN, 0};
    return poll(&readable, 1, kPatience_ms) == 1;
  }
  // Resized as a terminal window is, with the SIGWINCH that the terminal's own processes get.
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(outer_, TIOCSWINSZ, &size);
    std::raise(SIGWINCH);
  }
  // Reads what the front wrote until `wanted` has come; false when it did not come in time.
  bool Shows(std::string_view wanted) {
    for (;;) {
      if (shown_.find(wanted) != std::string::npos) {
        shown_.clear();
        return true;
      }
      pollfd readable{outer_, POLLIN, 0};
      if (poll(&readable, 1, kPatience_ms) != 1) return false;
      char buffer[4096];
      const ssize_t count = read(outer_, buffer, sizeof buffer);
      if (count <= 0) return false;
      shown_.append(buffer, static_cast<std::size_t>(count));
    }
  }

 private:
  int outer_ = -1, inner_ = -1;
  std::string shown_;
};

// A graphics screen showing `text` at row 5, column 10.
std::unique_ptr<Screen> ScreenShowing(std::string_view text) {
  auto screen = std::make_unique<Screen>();
  screen->SelectGraphics(0, 0);
  screen->SetForeground(15);
  screen->MoveCursor(5, 10);
  screen->WriteText(text);
  return screen;
}

Setup SetupFor(Display display, KeysFrom keys) {
  Setup setup;
  setup.display = display;
  setup.keys = keys;
  setup.cells = CellForm::Ascii;
  setup.colour = false;
  return setup;
}

class TerminalFrontTest : public ::testing::Test {
 protected:
  // A SIGWINCH is a redraw request only with the program's handlers.
  static void SetUpTestSuite() { signals::Install(); }
  // The front on a terminal of `columns` x `rows`, showing the screen "KRYVON".
  void Start(int columns, int rows) {
    terminal_ = std::make_unique<PseudoTerminal>(columns, rows);
    ASSERT_TRUE(terminal_->open());
    front_ =
        MakeFront(SetupFor(Display::Terminal, KeysFrom::Terminal), nullptr, terminal_->streams());
    ASSERT_EQ(front_->presentations().size(), 1u);
    front_->presentations()[0]->Show(screen_->View({}), WaitPoint::EntryStart);
  }
  // A request left unanswered must not reach the next case.
  void TearDown() override { signals::TakeRedraw(); }

  std::unique_ptr<Screen> screen_ = ScreenShowing("KRYVON");
  std::unique_ptr<PseudoTerminal> terminal_;
  std::unique_ptr<Front> front_;
};

// Below 40 x 12 the terminal asks to be made larger, and what is typed meanwhile waits: no key is
// acted on unseen. Once the terminal is large enough the picture comes back, then the keys.
TEST_F(TerminalFrontTest, KeysWaitWhileTheTerminalIsTooSmallUntilItIsResized) {
  Start(30, 10);
  ASSERT_TRUE(terminal_->Shows("Please make this terminal"));
  ASSERT_TRUE(terminal_->Type("7"));
  EXPECT_FALSE(front_->keys().KeyWaiting()) << "a key typed at the request is held";
  terminal_->Resize(80, 25);
  ASSERT_TRUE(front_->keys().KeyWaiting()) << "the resize lifts the hold";
  EXPECT_EQ(front_->keys().ReadKey(), Key::Char('7'));
  EXPECT_TRUE(terminal_->Shows("KRYVON"));
}

// A resize (or a resume) leaves the terminal's contents unknown: the picture is drawn again.
TEST_F(TerminalFrontTest, AResizeDrawsThePictureAgain) {
  Start(80, 25);
  ASSERT_TRUE(terminal_->Shows("KRYVON"));
  terminal_->Resize(100, 30);
  EXPECT_FALSE(front_->keys().KeyWaiting()) << "the keys' look handles the resize";
  EXPECT_TRUE(terminal_->Shows("KRYVON"));
}

// Without the terminal's display (KRYVON_DISPLAY=none, or `kryvon | tee log`) the keys still come
// raw, but the terminal keeps its output processing for whatever else writes to it.
TEST(TerminalKeysFrontTest, KeysWithoutThePictureLeaveTheOutputAsItWas) {
  signals::Install();
  PseudoTerminal terminal(80, 25);
  ASSERT_TRUE(terminal.open());
  std::unique_ptr<Front> front =
      MakeFront(SetupFor(Display::None, KeysFrom::Terminal), nullptr, terminal.streams());
  EXPECT_TRUE(front->presentations().empty());
  termios mode{};
  ASSERT_EQ(tcgetattr(terminal.streams().input, &mode), 0);
  EXPECT_NE(mode.c_oflag & OPOST, 0u);
  EXPECT_EQ(mode.c_lflag & ICANON, 0u) << "the keys come raw";
  ASSERT_TRUE(terminal.Type("a"));
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('a'));
}

// The terminal in its line mode: the screen's rows go out as lines, and the line typed at the
// prompt comes back as its keys and Enter.
TEST(LinesFrontTest, ThePromptedLineComesBackAsKeys) {
  PseudoTerminal terminal(80, 25);
  ASSERT_TRUE(terminal.open());
  std::unique_ptr<Front> front =
      MakeFront(SetupFor(Display::Lines, KeysFrom::Lines), nullptr, terminal.streams());
  ASSERT_EQ(front->presentations().size(), 1u);
  const std::unique_ptr<Screen> screen = ScreenShowing("KRYVON?");
  front->presentations()[0]->Show(screen->View({}), WaitPoint::EntryStart);
  EXPECT_TRUE(terminal.Shows("KRYVON?"));
  ASSERT_TRUE(terminal.Type("42\n"));
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('4'));
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('2'));
  EXPECT_EQ(front->keys().ReadKey(), Key::Of(KeyKind::Enter));
}

// Everything the piped and the window fronts ask of a window, recorded.
class FakeWindow final : public WindowPresentation {
 public:
  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {
    if (pipe(events_) != 0) events_[0] = events_[1] = -1;
  }
  ~FakeWindow() override {
    close(events_[0]);
    close(events_[1]);
    log_.push_back("window closed");
  }

  void Show(const FrameView&, WaitPoint) override {}
  // Each event byte is handled; 'q' asks to close the window.
  void PumpEvents() override {
    ++pumps_;
    pollfd readable{events_[0], POLLIN, 0};
    char event = 0;
    while (poll(&readable, 1, 0) == 1 && read(events_[0], &event, 1) == 1) {
      if (event == 'q') closed_ = true;
    }
  }
  bool CloseRequested() const override { return closed_; }
  int EventFd() const override { return events_[0]; }
  std::unique_ptr<KeySource> MakeKeys() override;
  std::string VideoDriver() const override { return "x11"; }

  void Send(char event) { ASSERT_EQ(write(events_[1], &event, 1), 1); }
  int pumps() const { return pumps_; }

 private:
  std::vector<std::string>& log_;
  int events_[2] = {-1, -1};
  int pumps_ = 0;
  bool closed_ = false;
};

class LoggedKeys final : public testing::ScriptedKeys {
 public:
  explicit LoggedKeys(std::vector<std::string>& log)
      : ScriptedKeys(ScriptedKeys::FromBytes("w")), log_(log) {}
  ~LoggedKeys() override { log_.push_back("keys given back"); }

 private:
  std::vector<std::string>& log_;
};

std::unique_ptr<KeySource> FakeWindow::MakeKeys() {
  return std::make_unique<LoggedKeys>(log_);
}

// Standard input as a socket: its bytes are the keys.
class PipedFrontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0); }
  void TearDown() override {
    close(sockets_[0]);
    close(sockets_[1]);
  }
  std::unique_ptr<Front> Make(Display display, std::unique_ptr<WindowPresentation> window) {
    return MakeFront(SetupFor(display, KeysFrom::StandardInput), std::move(window),
                     {sockets_[0], -1});
  }
  void Pipe(std::string_view bytes) {
    ASSERT_EQ(write(sockets_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() { shutdown(sockets_[1], SHUT_WR); }

  int sockets_[2] = {-1, -1};
  std::vector<std::string> log_;
};

// While the piped keys are awaited the window keeps answering its events, and its close ends the
// wait as a quit; the keys are read before the window closes.
TEST_F(PipedFrontTest, TheWindowIsPumpedWhileKeysAreAwaitedAndItsCloseIsAQuit) {
  auto owned = std::make_unique<FakeWindow>(log_);
  FakeWindow& window = *owned;
  std::unique_ptr<Front> front = Make(Display::Window, std::move(owned));
  EXPECT_EQ(front->presentations(), std::vector<Presentation*>{&window});
  Pipe("5");
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('5'));
  EXPECT_GE(window.pumps(), 1) << "the window's events are handled before a key is read";
  window.Send('q');
  Pipe("6");
  ASSERT_EQ(front->keys().ReadKey(), Key::Of(KeyKind::Quit)) << "the close comes first";
  EXPECT_EQ(front->keys().ReadKey(), Key::Of(KeyKind::Quit)) << "and for good";
}

// A window that shows nothing of the set-up is closed at once.
TEST_F(PipedFrontTest, AWindowThatTheSetupDoesNotShowIsClosed) {
  std::unique_ptr<Front> front = Make(Display::None, std::make_unique<FakeWindow>(log_));
  EXPECT_EQ(log_, std::vector<std::string>{"window closed"});
  EXPECT_TRUE(front->presentations().empty());
  Pipe("8");
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('8'));
}

// Input that ends with line feeds but no carriage return was a text file fed as it is: the front's
// ending notice says so and names the cure.
struct EndingCase {
  std::string_view input;
  bool notice;
};

void PrintTo(const EndingCase& each, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(each.input));
}

class PipedFrontEnding : public PipedFrontTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(PipedFrontEnding, LineFeedsAloneEndWithANotice) {
  std::unique_ptr<Front> front = Make(Display::None, nullptr);
  Pipe(GetParam().input);
  EndInput();
  for (std::size_t read = 0; read <= GetParam().input.size(); ++read) {
    if (front->keys().ReadKey() == Key::Of(KeyKind::EndOfInput)) break;
  }
  const std::string notice = front->ending_notice();
  EXPECT_EQ(notice.find("sed 's/$/\\r/'") != std::string::npos, GetParam().notice) << notice;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedFrontEnding,
                         ::testing::Values(EndingCase{"1\n2\n", true}, EndingCase{"1\r\n", false},
                                           EndingCase{"1\r", false}, EndingCase{"12", false}));

// The window's own keys, given back before the window closes.
TEST(WindowFrontTest, TheKeysAreTheWindowsAndGoBeforeIt) {
  std::vector<std::string> log;
  auto owned = std::make_unique<FakeWindow>(log);
  FakeWindow& window = *owned;
  std::unique_ptr<Front> front =
      MakeFront(SetupFor(Display::Window, KeysFrom::Window), std::move(owned));
  EXPECT_EQ(front->presentations(), std::vector<Presentation*>{&window});
  EXPECT_EQ(front->keys().ReadKey(), Key::Char('w'));
  front.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"keys given back", "window closed"}));
}

}  // namespace
}  // namespace kryvon
