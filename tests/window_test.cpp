// SPDX-License-Identifier: MIT
// The window on a real X server (Xvfb): what the X server holds in the window must be the model's
// picture through the live palette, 4:3, sharp, letterboxed in black.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "console/presentation.h"
#include "platform/window/display.h"
#include "platform/window/icon.h"
#include "platform/window/keys.h"
#include "tests/support/command_output.h"
#include "tests/support/painted_screen.h"
#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/screen_reader.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

// X11 comes last: its macros (None, Bool, Status) break headers included after it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kryvon {
namespace {

// The window's contents as the X server holds them: all of them, or the area from (left, top).
struct Capture {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  // At the window's (x, y). Outside the area: a colour the picture never has, so that a check
  // fails instead of crashing.
  Rgb At(int x, int y) const {
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{1, 2, 3};
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

// The whole window, or an area of it (the part on the screen of a window larger than the screen).
std::optional<Capture> CaptureWindow(Display* display, Window window,
                                     std::optional<SDL_Rect> area = std::nullopt) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  if (!area) area = SDL_Rect{0, 0, attributes.width, attributes.height};
  // A window not (yet) fully on the screen cannot be read: that is a retry, not a crash.
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = XGetImage(display, window, area->x, area->y, static_cast<unsigned>(area->w),
                            static_cast<unsigned>(area->h), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr) return std::nullopt;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    return static_cast<std::uint8_t>((pixel & mask) >> shift);
  };
  Capture capture;
  capture.left = area->x;
  capture.top = area->y;
  capture.width = area->w;
  capture.height = area->h;
  capture.pixels.resize(static_cast<std::size_t>(capture.width * capture.height));
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      capture.pixels[static_cast<std::size_t>(y * capture.width + x)] =
          Rgb{channel(pixel, image->red_mask), channel(pixel, image->green_mask),
              channel(pixel, image->blue_mask)};
    }
  }
  XDestroyImage(image);
  return capture;
}

std::string Text(Rgb colour) {
  std::string text = "(";
  text += std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
          std::to_string(colour.b) + ")";
  return text;
}

// The test's picture: blocks of every attribute, then 1-pixel stripes that show blur at once.
constexpr int kBlockWidth = 40;
constexpr int kBlockHeight = 25;
constexpr int kStripesTop = 300;
constexpr int kStripesSplit = 320;  // horizontal stripes left of it, vertical ones right

std::uint8_t Attribute(int x, int y) {
  if (y < kStripesTop) return static_cast<std::uint8_t>((x / kBlockWidth + y / kBlockHeight) % 16);
  if (x < kStripesSplit) return y % 2 == 0 ? 15 : 0;
  return x % 2 == 0 ? 15 : 4;
}

// The 4:3 picture rectangle in a window of this size, as the user should see it.
SDL_Rect PictureRect(int width, int height) {
  int w = width;
  int h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

// The window as the program opens it, on the test's own X server and nowhere else.
std::unique_ptr<WindowDisplay> OpenWindowOn(const testing::XvfbServer& server, std::string& error) {
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  return WindowDisplay::Open(error);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = server_.Start();
    KRYVON_REQUIRE_TOOL(why.empty(), why);
    std::string error;
    window_ = OpenWindowOn(server_, error);
    ASSERT_NE(window_, nullptr) << error;
    keys_ = std::make_unique<WindowKeys>(*window_);  // its pauses keep the window answering
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_->sdl_window(), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    x_window_ = info.info.x11.window;
    x_display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(x_display_, nullptr);

    page_ = std::make_unique<Page>();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) (*page_)[y * kScreenWidth + x] = Attribute(x, y);
    }
    palette_ = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    palette_[0] = 1;   // the background blue, as the menu sets it
    palette_[3] = 36;  // a colour no default entry has: (255, 0, 0)
    screen_ = testing::PaintedScreen(*page_, palette_);
  }

  void TearDown() override {
    if (x_display_ != nullptr) XCloseDisplay(x_display_);
    keys_.reset();
    window_.reset();
  }

  Rgb Expected(int x, int y) const { return EgaColour(palette_[Attribute(x, y)]); }

  // Waits until the X server's copy of the window has the wanted size and a block centre shows
  // its colour; the window keeps handling its events meanwhile.
  Capture WaitForPicture(int width, int height) {
    std::optional<Capture> capture;
    for (int attempt = 0; attempt < 100; ++attempt) {
      keys_->Pause(50);
      capture = CaptureWindow(x_display_, x_window_);
      if (capture && capture->width == width && capture->height == height) {
        const SDL_Rect rect = PictureRect(width, height);
        const int x = rect.x + (kBlockWidth * 3 / 2) * rect.w / kScreenWidth;
        const int y = rect.y + (kBlockHeight * 3 / 2) * rect.h / kScreenHeight;
        if (capture->At(x, y) == Expected(kBlockWidth * 3 / 2, kBlockHeight * 3 / 2)) break;
      }
    }
    EXPECT_TRUE(capture.has_value());
    return capture.value_or(Capture{});
  }

  // Every block's centre in its colour, and black outside the 4:3 rectangle.
  void CheckPicture(const Capture& capture) {
    ASSERT_GT(capture.width, 0);
    const SDL_Rect rect = PictureRect(capture.width, capture.height);
    int wrong = 0;
    for (int by = 0; by < kStripesTop / kBlockHeight; ++by) {
      for (int bx = 0; bx < kScreenWidth / kBlockWidth; ++bx) {
        const int sx = bx * kBlockWidth + kBlockWidth / 2;
        const int sy = by * kBlockHeight + kBlockHeight / 2;
        const int x = rect.x + sx * rect.w / kScreenWidth;
        const int y = rect.y + sy * rect.h / kScreenHeight;
        if (capture.At(x, y) != Expected(sx, sy) && ++wrong <= 5) {
          ADD_FAILURE() << "block (" << bx << "," << by << ") at window (" << x << "," << y
                        << ") shows " << Text(capture.At(x, y)) << ", not "
                        << Text(Expected(sx, sy));
        }
      }
    }
    // The letterbox (left and right, or top and bottom) is black.
    for (int y = 0; y < capture.height; y += 7) {
      for (int x = 0; x < capture.width; x += 7) {
        const bool inside =
            x >= rect.x - 1 && x <= rect.x + rect.w && y >= rect.y - 1 && y <= rect.y + rect.h;
        if (!inside && capture.At(x, y) != Rgb{} && ++wrong <= 10) {
          ADD_FAILURE() << "letterbox at (" << x << "," << y << ") shows "
                        << Text(capture.At(x, y));
        }
      }
    }
    // The picture reaches the rectangle's edges: its corner pixels just inside each corner.
    EXPECT_EQ(capture.At(rect.x + 1, rect.y + 1), Expected(0, 0));
    EXPECT_EQ(capture.At(rect.x + rect.w - 2, rect.y + 1), Expected(kScreenWidth - 1, 0));
    EXPECT_EQ(capture.At(rect.x + 1, rect.y + rect.h - 2), Expected(0, kScreenHeight - 1));
  }

  // Each screen row and column of the stripes keeps a core of window pixels in its own colour,
  // and the blend between two of them is at most two window pixels wide.
  void CheckSharp(const Capture& capture) {
    const SDL_Rect rect = PictureRect(capture.width, capture.height);
    const int column = rect.x + 100 * rect.w / kScreenWidth;  // in the horizontal stripes
    int blended_run = 0;
    int first_row = rect.y + kStripesTop * rect.h / kScreenHeight + 2;
    for (int sy = kStripesTop + 1; sy < kScreenHeight - 1; ++sy) {
      const int top = rect.y + sy * rect.h / kScreenHeight;
      const int bottom = rect.y + (sy + 1) * rect.h / kScreenHeight;
      bool pure = false;
      for (int y = top - 1; y <= bottom; ++y)
        pure = pure || capture.At(column, y) == Expected(100, sy);
      EXPECT_TRUE(pure) << "screen row " << sy << " has no window row of its own colour";
    }
    for (int y = first_row; y < rect.y + rect.h - 2; ++y) {
      const Rgb colour = capture.At(column, y);
      const bool pure = colour == EgaColour(palette_[15]) || colour == EgaColour(palette_[0]);
      blended_run = pure ? 0 : blended_run + 1;
      EXPECT_LE(blended_run, 2) << "blurred rows around window row " << y;
    }
    const int row = rect.y + (kStripesTop + 20) * rect.h / kScreenHeight;  // vertical stripes
    for (int sx = kStripesSplit + 1; sx < kScreenWidth - 1; ++sx) {
      const int left = rect.x + sx * rect.w / kScreenWidth;
      const int right = rect.x + (sx + 1) * rect.w / kScreenWidth;
      bool pure = false;
      for (int x = left - 1; x <= right; ++x)
        pure = pure || capture.At(x, row) == Expected(sx, 320);
      EXPECT_TRUE(pure) << "screen column " << sx << " has no window column of its own colour";
    }
  }

  testing::XvfbServer server_;
  std::unique_ptr<WindowDisplay> window_;
  std::unique_ptr<WindowKeys> keys_;
  Display* x_display_ = nullptr;
  Window x_window_ = 0;
  std::unique_ptr<Page> page_;
  Palette palette_{};
  std::unique_ptr<Screen> screen_;
  FrameView Frame() const { return screen_->View({}); }
};

// The icon a desktop shows for the window (_NET_WM_ICON: width, height, then ARGB pixels) is the
// program's own icon, the one installed for the launcher.
TEST_F(WindowTest, CarriesTheProgramsIcon) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(
      XGetWindowProperty(x_display_, x_window_, XInternAtom(x_display_, "_NET_WM_ICON", False), 0,
                         1 << 20, False, XA_CARDINAL, &type, &format, &count, &remaining, &data),
      Success);
  ASSERT_NE(data, nullptr) << "the window has no icon";
  // Format 32 items come as longs.
  const std::vector<unsigned long> items(reinterpret_cast<unsigned long*>(data),
                                         reinterpret_cast<unsigned long*>(data) + count);
  XFree(data);
  ASSERT_GE(items.size(), 2u);
  const unsigned long width = items[0];
  const unsigned long height = items[1];
  ASSERT_EQ(width, height);
  ASSERT_GE(width, 32u);
  ASSERT_EQ(items.size(), 2 + width * height);
  const std::vector<Rgb> expected = DrawIcon(static_cast<int>(width));
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned long argb = items[2 + i] & 0xFFFFFFFFul;
    const Rgb colour{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                     static_cast<std::uint8_t>(argb)};
    if ((argb >> 24 != 0xFF || colour != expected[i]) && ++wrong <= 5) {
      ADD_FAILURE() << "icon pixel " << i % width << "," << i / width << " is " << Text(colour)
                    << " with alpha " << (argb >> 24) << ", not " << Text(expected[i]);
    }
  }
}

TEST_F(WindowTest, ShowsThePictureSharpIn43AtEverySize) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_->sdl_window(), &width, &height);
  EXPECT_EQ(width, 1280) << "opens at four fifths of the 1600 x 1200 desktop";
  EXPECT_EQ(height, 960);
  window_->Show(Frame(), WaitPoint::EntryStart);
  {
    SCOPED_TRACE("1280 x 960");
    const Capture capture = WaitForPicture(1280, 960);
    CheckPicture(capture);
    CheckSharp(capture);
  }

  // Wider than 4:3: black bars left and right. At the top-left, so that all of it is on the screen.
  SDL_SetWindowPosition(window_->sdl_window(), 0, 0);
  SDL_SetWindowSize(window_->sdl_window(), 1500, 900);
  {
    SCOPED_TRACE("1500 x 900");
    CheckPicture(WaitForPicture(1500, 900));
  }
  // Taller than 4:3: black bars above and below, and the picture still sharp.
  SDL_SetWindowSize(window_->sdl_window(), 1400, 1150);
  {
    SCOPED_TRACE("1400 x 1150");
    const Capture capture = WaitForPicture(1400, 1150);
    CheckPicture(capture);
    CheckSharp(capture);
  }
}

TEST_F(WindowTest, PaletteChangeAndTextDisplayReachTheWindow) {
  window_->Show(Frame(), WaitPoint::Key);
  WaitForPicture(1280, 960);
  palette_[3] = 18;  // (0, 255, 0)
  screen_->SetPaletteEntry(3, 18);
  window_->Show(Frame(), WaitPoint::Key);
  CheckPicture(WaitForPicture(1280, 960));

  window_->ShowTextDisplay();
  keys_->Pause(100);
  const auto capture = CaptureWindow(x_display_, x_window_);
  ASSERT_TRUE(capture.has_value());
  EXPECT_EQ(std::count(capture->pixels.begin(), capture->pixels.end(), Rgb{}),
            static_cast<std::ptrdiff_t>(capture->pixels.size()))
      << "the start-up text display is shown black";
}

// The window opens at the largest 4:3 size within four fifths of the desktop, whatever its shape.
// Each desktop is a test of its own, so that each opens the window once in its process, as the
// program does.
struct DesktopCase {
  const char* name;
  const char* screen;
  int width, height;
};

void PrintTo(const DesktopCase& c, std::ostream* out) {
  *out << c.screen;
}

class WindowSize : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(WindowSize, OpensAtFourFifthsOfTheDesktopIn43) {
  const DesktopCase& c = GetParam();
  testing::XvfbServer server;
  const std::string why = server.Start(c.screen);
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  std::string error;
  auto window = OpenWindowOn(server, error);
  ASSERT_NE(window, nullptr) << error;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window->sdl_window(), &width, &height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowSize,
                         ::testing::Values(DesktopCase{"Laptop", "1366x768x24", 816, 612},
                                           DesktopCase{"FullHd", "1920x1080x24", 1152, 864},
                                           DesktopCase{"Portrait", "800x1280x24", 640, 480},
                                           DesktopCase{"Tiny", "320x200x24", 212, 159}),
                         [](const ::testing::TestParamInfo<DesktopCase>& desktop) {
                           return std::string(desktop.param.name);
                         });

// The program's resident memory in kB (VmRSS), or -1.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The program's window "Kryvon Calculator" on `server`, once it is shown; 0 when it never is.
Window ProgramWindow(const testing::XvfbServer& server) {
  std::string ids;
  server.Xdotool("search --sync --onlyvisible --name '^Kryvon Calculator$'", &ids);
  return ids.empty() ? 0 : std::stoul(ids);
}

// Whether the screen pixel and its eight neighbours have one colour: smooth scaling keeps it
// then.
bool Uniform(const testing::Picture& picture, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (picture.At(x + dx, y + dy) != picture.At(x, y)) return false;
    }
  }
  return true;
}

// Waits until the window is not `old_width` x `old_height` and what the screen shows of it is
// `picture`: in the 4:3 rectangle in the middle of the window, the centre of each screen pixel
// amid its own colour, or of every one when the picture is enlarged four times or more, in the
// pixel's colour. The window's size then, or nothing when it never does.
std::optional<std::pair<int, int>> WaitForShownPicture(Display* display, Window window,
                                                       const testing::Picture& picture,
                                                       int old_width = 0, int old_height = 0) {
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  std::optional<std::pair<int, int>> size;
  // Patient, as a large window drawn in software on a busy machine takes its time.
  testing::WaitUntil(30'000, 50, [&] {
    XWindowAttributes attributes{};
    // A window that is gone (with its program) is a failure to report, not an end of the test.
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Status got = XGetWindowAttributes(display, window, &attributes);
    XSetErrorHandler(previous);
    if (got == 0) return false;
    if (attributes.width == old_width && attributes.height == old_height) return false;
    // The part on the screen, in the window's coordinates (its parent is the screen's root).
    const int left = std::max(0, -attributes.x);
    const int top = std::max(0, -attributes.y);
    const SDL_Rect on_screen{left, top,
                             std::min(attributes.width, screen_width - attributes.x) - left,
                             std::min(attributes.height, screen_height - attributes.y) - top};
    const auto capture = CaptureWindow(display, window, on_screen);
    if (!capture) return false;
    const SDL_Rect rect = PictureRect(attributes.width, attributes.height);
    const bool magnified = rect.w >= 4 * kScreenWidth && rect.h >= 4 * kScreenHeight;
    int checked = 0;
    int wrong = 0;
    for (int sy = 1; sy < kScreenHeight - 1; ++sy) {
      for (int sx = 1; sx < kScreenWidth - 1; ++sx) {
        const int x = rect.x + (2 * sx + 1) * rect.w / (2 * kScreenWidth);
        const int y = rect.y + (2 * sy + 1) * rect.h / (2 * kScreenHeight);
        if (x < left || y < top || x >= left + on_screen.w || y >= top + on_screen.h ||
            !(magnified || Uniform(picture, sx, sy))) {
          continue;
        }
        ++checked;
        wrong += capture->At(x, y) == picture.At(sx, sy) ? 0 : 1;
      }
    }
    if (checked < 20 || wrong != 0) return false;
    size = std::make_pair(attributes.width, attributes.height);
    return true;
  });
  return size;
}

// A window made far larger than any screen (as xdotool can) is brought back within what the
// renderer draws, still showing the picture; back at a small size, the memory that the large one
// took is given back (SDL's OpenGL renderer keeps each size of its enlarged picture otherwise).
TEST(HugeWindow, IsDrawnWithinBoundsAndGivesItsMemoryBack) {
  KRYVON_REQUIRE_TOOL(testing::ToolInstalled("xdotool"),
                      "xdotool is not installed (Debian package xdotool)");
  testing::XvfbServer server;
  const std::string why = server.Start("1600x1200x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  std::vector<std::string> environment = {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()};
#ifdef KRYVON_SANITIZED
  // The sanitizer keeps freed memory aside for a while, resident: the memory is measured without.
  const char* options = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                        ":quarantine_size_mb=0");
#endif
  testing::Launch run(testing::Input::Pipe, testing::Output::Pipe, environment);
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  const testing::Picture menu = testing::LoadPng(run.Snapshots().front());
  const Window window = ProgramWindow(server);
  ASSERT_NE(window, 0u) << "no window called Kryvon Calculator";
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr);
  const std::string id = std::to_string(window);

  ASSERT_TRUE(server.Xdotool("windowmove " + id + " 0 0 windowsize " + id + " 800 600"));
  auto shown = WaitForShownPicture(display, window, menu);
  ASSERT_EQ(shown, std::make_optional(std::make_pair(800, 600))) << "the menu at 800 x 600";
  const long before_kb = ResidentKb(run.pid());
  int width = 800;
  int height = 600;
  for (const char* size : {"16000 12000", "32767 32767"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(server.Xdotool("windowsize " + id + " " + size));
    shown = WaitForShownPicture(display, window, menu, width, height);
    ASSERT_TRUE(shown.has_value())
        << "the picture is not shown"
        << (run.WaitForExit(0) ? "; the program ended, signal " + std::to_string(run.term_signal())
                               : "")
        << run.error_text();
    std::tie(width, height) = *shown;
    EXPECT_LE(width, 8192);
    EXPECT_LE(height, 8192);
    EXPECT_GT(width, 1600) << "brought back within the screen, not within what can be drawn";
    // Its middle on the screen: the text of the menu, not only its background.
    ASSERT_TRUE(server.Xdotool("windowmove -- " + id + " " + std::to_string((1600 - width) / 2) +
                               " " + std::to_string((1200 - height) / 2)));
    EXPECT_TRUE(WaitForShownPicture(display, window, menu)) << "the middle of the picture";
    ASSERT_TRUE(server.Xdotool("windowmove " + id + " 0 0"));
  }
  ASSERT_TRUE(server.Xdotool("windowsize " + id + " 800 600"));
  shown = WaitForShownPicture(display, window, menu, width, height);
  ASSERT_EQ(shown, std::make_optional(std::make_pair(800, 600))) << "the menu at 800 x 600 again";
  const long after_kb = ResidentKb(run.pid());
  std::printf("resident at 800 x 600: %ld kB before the large sizes, %ld kB after\n", before_kb,
              after_kb);
  EXPECT_LT(after_kb, before_kb + 40 * 1024) << "the large sizes' memory is kept";
  XCloseDisplay(display);

  run.CloseInput();
  ASSERT_TRUE(run.WaitForExit()) << "still running after its input ended";
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
}

struct PasteCase {
  const char* name;
  std::size_t bytes;
};

void PrintTo(const PasteCase& c, std::ostream* out) {
  *out << c.name;
}

class LargePaste : public ::testing::TestWithParam<PasteCase> {};

// A large text on the clipboard is pasted with Shift+Insert as its first 255 characters, all that
// a line holds: sent at once, or in pieces (INCR) as xclip sends more than its largest request
// (about a megabyte).
TEST_P(LargePaste, EntersTheFirstCharactersOfTheText) {
  for (const char* tool : {"xdotool", "xclip"}) {
    KRYVON_REQUIRE_TOOL(testing::ToolInstalled(tool),
                        tool << " is not installed (Debian package " << tool << ")");
  }
  testing::XvfbServer server;
  const std::string why = server.Start("1024x768x24");
  KRYVON_REQUIRE_TOOL(why.empty(), why);
  testing::Launch run(testing::Input::Terminal, testing::Output::Pipe,
                      {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
  ASSERT_TRUE(run.WaitForSnapshots(1)) << "the menu entry never started: " << run.error_text();
  std::string line;
  for (int i = 0; i < kMaxLineLength; ++i) line += static_cast<char>('0' + (i + 1) % 10);
  const std::string text = line + std::string(GetParam().bytes - line.size(), 'x');
  const std::string file = run.folder()->path() + "/pasted";
  std::ofstream(file) << text;
  const std::string x = "DISPLAY=" + server.display() + " ";
  ASSERT_EQ(std::system((x + "xclip -selection clipboard -i < " + file + " 2>/dev/null").c_str()),
            0);
  ASSERT_TRUE(server.TypeIntoWindow("Kryvon Calculator", {"key shift+Insert"}));
  // The screen copied to the clipboard (Ctrl+Shift+C) shows when the whole pasted text is on the
  // line: its last row then holds the line's last 69 characters alone. (The keys are echoed one by
  // one, and on a slow machine a copy can come while the echo is still under way.)
  const auto whole_line_shown = [&](const std::string& copied) {
    std::istringstream rows(copied);
    for (std::string row; std::getline(rows, row);) {
      if (row == line.substr(26 + 160)) return true;
    }
    return false;
  };
  std::string copied;
  testing::WaitUntil(30'000, 0, [&] {
    testing::CommandOutput(x + "xdotool key --clearmodifiers ctrl+shift+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    copied = testing::CommandOutput(x + "timeout 5 xclip -o -selection clipboard 2>/dev/null");
    return whole_line_shown(copied);
  });
  ASSERT_TRUE(whole_line_shown(copied)) << "the paste is not on the line; the clipboard held:\n"
                                        << copied;
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitForExit());

  // The line wraps from the menu's entry field (column 55) over the following rows.
  const testing::Snapshots snapshots(run.Snapshots());
  const Page& last = snapshots.Last();
  int row = 1;
  while (row <= kRows - 3 && testing::ReadText(last, row, 55, 26) != line.substr(0, 26)) ++row;
  ASSERT_LE(row, kRows - 3) << "the line's start is not on the last picture";
  const std::string shown = testing::ReadText(last, row, 55, 26) +
                            testing::ReadText(last, row + 1, 1, 80) +
                            testing::ReadText(last, row + 2, 1, 80) +
                            testing::ReadText(last, row + 3, 1, kMaxLineLength - 26 - 160);
  EXPECT_EQ(shown, line);
  EXPECT_EQ(testing::ReadText(last, row + 3, 71, 10), std::string(10, ' ')) << "more than a line";
}

INSTANTIATE_TEST_SUITE_P(WindowPaste, LargePaste,
                         ::testing::Values(PasteCase{"AtOnce", 200 * 1024},
                                           PasteCase{"InPieces", 2 * 1024 * 1024}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The program's window on an X server of its own, its keys typed with xdotool.
class ProgramSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "xprop", "xclip"}) {
      KRYVON_REQUIRE_TOOL(testing::ToolInstalled(tool),
                          tool << " is not installed (Debian package "
                               << (std::string(tool) == "xprop" ? "x11-utils" : tool) << ")");
    }
    const std::string why = server_.Start("1600x1200x24");
    KRYVON_REQUIRE_TOOL(why.empty(), why);
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // Starts the program in a UTF-8 locale with `settings`, and waits for its menu and its window.
  void Start(std::vector<std::string> settings = {}) {
    settings.insert(settings.end(),
                    {"KRYVON_DISPLAY=window", "DISPLAY=" + server_.display(), "LC_ALL=C.UTF-8"});
    run_ = std::make_unique<testing::Launch>(testing::Input::Terminal, testing::Output::Pipe,
                                             settings);
    ASSERT_TRUE(run_->WaitForSnapshots(1)) << "the menu never came: " << run_->error_text();
    window_ = ProgramWindow(server_);
    ASSERT_NE(window_, 0u) << "no window called Kryvon Calculator";
  }

  std::string X() const { return "DISPLAY=" + server_.display() + " "; }
  bool Keys(const std::vector<std::string>& keys) const {
    return server_.TypeIntoWindow("Kryvon Calculator", keys);
  }

  // What the window shows, read back as the 640 x 350 screen: each screen pixel's colour at its
  // centre in the window's 4:3 picture, as attributes of the default palette on blue.
  std::optional<Page> ShownPage() const {
    const auto capture = CaptureWindow(display_, window_);
    if (!capture || capture->width < kScreenWidth) return std::nullopt;
    const SDL_Rect rect = PictureRect(capture->width, capture->height);
    testing::Picture picture{kScreenWidth, kScreenHeight, {}};
    for (int sy = 0; sy < kScreenHeight; ++sy) {
      for (int sx = 0; sx < kScreenWidth; ++sx) {
        picture.pixels.push_back(capture->At(rect.x + (2 * sx + 1) * rect.w / (2 * kScreenWidth),
                                             rect.y + (2 * sy + 1) * rect.h / (2 * kScreenHeight)));
      }
    }
    return testing::PageOf(picture);
  }

  // Waits until what the window shows satisfies `wanted`: that page, or nothing if it never came.
  template <typename Wanted>
  std::optional<Page> WaitForShown(Wanted wanted) const {
    std::optional<Page> page;
    // Patient, as an emulated program on a busy machine draws late.
    if (testing::WaitUntil(30'000, 50, [&] {
          page = ShownPage();
          return page && wanted(*page);
        }))
      return page;
    return std::nullopt;
  }

  // The screen's text as the clipboard holds it after Ctrl+Shift+C.
  std::string Copied() const {
    testing::CommandOutput(X() + "xdotool key --clearmodifiers ctrl+shift+c");
    std::string copied;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // copied at its next events
    testing::WaitUntil(20'000, 100, [&] {
      copied = testing::CommandOutput(X() + "timeout 5 xclip -o -selection clipboard 2>/dev/null");
      return !copied.empty();
    });
    return copied;
  }

  testing::XvfbServer server_;
  Display* display_ = nullptr;
  std::unique_ptr<testing::Launch> run_;
  Window window_ = 0;
};

// The row of `page` that holds `text`, or 0.
int RowHolding(const Page& page, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (testing::RowText(page, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string DesktopEntryValue(const std::string& key) {
  std::ifstream entry(KRYVON_SOURCE_DIR "/packaging/org.kryvon.Kryvon.desktop");
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// Docks and task bars pair the window with its launcher by its class; and the window stays large
// enough to read, told to the window manager and kept to without one.
TEST_F(ProgramSession, HasTheLaunchersClassAndALeastSize) {
  Start();
  const std::string id = std::to_string(window_);
  EXPECT_EQ(DesktopEntryValue("StartupWMClass"), "org.kryvon.Kryvon");
  EXPECT_EQ(testing::CommandOutput(X() + "xprop -id " + id + " WM_CLASS"),
            "WM_CLASS(STRING) = \"org.kryvon.Kryvon\", \"" + DesktopEntryValue("StartupWMClass") +
                "\"\n");
  EXPECT_NE(testing::CommandOutput(X() + "xprop -id " + id + " WM_NORMAL_HINTS")
                .find("program specified minimum size: 640 by 480"),
            std::string::npos);
  ASSERT_TRUE(server_.Xdotool("windowsize " + id + " 300 200"));
  XWindowAttributes attributes{};
  // Patient, as an emulated program on a busy machine takes its events late.
  auto wait_for_size = [&](int width, int height) {
    testing::WaitUntil(20'000, 50, [&] {
      XGetWindowAttributes(display_, window_, &attributes);
      return attributes.width == width && attributes.height == height;
    });
  };
  wait_for_size(640, 480);
  EXPECT_EQ(attributes.width, 640);
  EXPECT_EQ(attributes.height, 480);
  ASSERT_TRUE(server_.Xdotool("windowsize " + id + " 900 700"));
  wait_for_size(900, 700);
  EXPECT_EQ(attributes.width, 900) << "larger than the least size, as asked";
  EXPECT_EQ(attributes.height, 700);
}

bool HasBraille(const std::string& text) {
  // U+2800 to U+28FF: E2 A0 80 to E2 A3 BF in UTF-8.
  for (std::size_t at = text.find('\xE2'); at != std::string::npos;
       at = text.find('\xE2', at + 1)) {
    if (at + 1 < text.size() && (text[at + 1] & 0xFC) == ('\xA0' & 0xFC)) return true;
  }
  return false;
}

struct CopyCase {
  const char* name;
  const char* setting;  // of KRYVON_CELLS, in a UTF-8 locale
  bool braille;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenCopy : public ProgramSession, public ::testing::WithParamInterface<CopyCase> {};

// A copy of the screen is what a person pastes into a work order: the text without the menu's
// frames (blank), unless KRYVON_CELLS asks for braille or another form; 25 rows either way.
TEST_P(ScreenCopy, IsBlankUnlessTheCellsSettingIsSet) {
  Start({std::string("KRYVON_CELLS=") + GetParam().setting});
  const std::string copied = Copied();
  ASSERT_NE(copied.find("KRYVON CALCULATOR"), std::string::npos) << copied;
  EXPECT_EQ(HasBraille(copied), GetParam().braille) << copied;
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), kRows - 1) << copied;
}

INSTANTIATE_TEST_SUITE_P(WindowCopy, ScreenCopy,
                         ::testing::Values(CopyCase{"Unset", "", false},
                                           CopyCase{"Braille", "braille", true},
                                           CopyCase{"Ascii", "ascii", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// F1 shows the help card in place of the screen, in the screen's font and colours; the key that
// closes it (F1 again, or Esc) leaves the line being typed, its cursor and its insert mode as they
// were: "100", Home and Ins, then "2" after the card makes 2100.
class HelpCard : public ProgramSession, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelpCard, ShowsTheKeysAndLeavesTheLineAsItWas) {
  Start();
  ASSERT_TRUE(Keys({"type 3", "key Return", "type 100", "key Home", "key Insert"}));
  // Waited for until the mark is insert mode's lower half block, as the keys arrive one by one:
  // the top half of the cursor's cell then shows the "1" there, mostly background.
  const auto prompt = WaitForShown([](const Page& page) {
    const int row = RowHolding(page, "BTU per minute? ~00");
    if (row == 0) return false;
    const int x = static_cast<int>(testing::RowText(page, row).find("? ~00") + 2) * 8;
    const int y = (row - 1) * 14;
    return testing::CountPixels(page, x, y, x + 7, y + 6, 0) > 40;
  });
  ASSERT_TRUE(prompt.has_value()) << "no value prompt with 100, the cursor at its start, inserting";

  ASSERT_TRUE(Keys({"key F1"}));
  const auto card = WaitForShown(
      [](const Page& page) { return RowHolding(page, "F1 or Esc closes this help") != 0; });
  ASSERT_TRUE(card.has_value()) << "F1 showed no help card";
  for (const char* keys :
       {"Left, Right, Home, End", "Ctrl+Left, Ctrl+Right", "Ins ", "Del, Backspace", "Ctrl+End",
        "Esc ", "Tab ", "Ctrl+T ", "Ctrl+C, Ctrl+Break", "F11, Alt+Enter", "Ctrl+Shift+C",
        "Ctrl+Shift+V, Shift+Insert", "Middle mouse button", "F1 "}) {
    EXPECT_NE(RowHolding(*card, keys), 0) << keys << " is not on the card";
  }
  // The keys in yellow, what they do in white, on the screen's blue.
  const int copy_row = RowHolding(*card, "Ctrl+Shift+C");
  EXPECT_EQ(testing::TextAttribute(*card, copy_row, 6, 12), 14);
  EXPECT_EQ(testing::TextAttribute(*card, copy_row, 34, 23), 15);

  ASSERT_TRUE(Keys({std::string("key ") + GetParam()}));
  const auto after = WaitForShown([&prompt](const Page& page) { return page == *prompt; });
  EXPECT_TRUE(after.has_value()) << GetParam() << " did not bring back the screen as it was";

  ASSERT_TRUE(Keys({"type 2", "key Return"}));
  ASSERT_TRUE(run_->WaitForSnapshots(3)) << run_->error_text();
  const testing::ProgramRun typed = testing::RunProgram("3\r2100\r\r10\r\r");
  const std::string expected =
      testing::RowText(testing::Snapshots(typed.snapshots).Next(8, 24, " Converted to HP"), 8);
  ASSERT_NE(expected.find("Converted to HP"), std::string::npos) << expected;
  testing::Snapshots shots(run_->Snapshots());
  EXPECT_EQ(testing::RowText(shots.Next(8, 24, " Converted to HP"), 8), expected)
      << "the line was changed";
  run_->Signal(SIGTERM);
  EXPECT_TRUE(run_->WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(ClosedBy, HelpCard, ::testing::Values("F1", "Escape"),
                         [](const auto& tested) { return std::string(tested.param); });

}  // namespace
}  // namespace kryvon
