// SPDX-License-Identifier: MIT
#include "platform/window/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "platform/posix/message.h"
#include "platform/window/display_server.h"
#include "platform/window/help_card.h"
#include "platform/window/icon.h"
#include "platform/window/keymap.h"

namespace kryvon {
namespace {

constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
constexpr int kToneHz = 800;
constexpr int kTone_ms = 150;
constexpr int kAudioRate = 48000;
constexpr int kIconSize = 64;
// Smaller, the screen's text is hard to read; on a desktop too small for it, the window's first
// size is its least.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
// The whole-factor enlargement stays within this in each direction (and within what the renderer
// takes): past it the picture is hardly sharper, only dearer in memory.
constexpr int kMaxUpscaledSide = 4096;
// An enlargement larger than this that gives way to a smaller one is given back with the renderer
// itself: SDL's OpenGL renderer keeps a framebuffer for each size of render target it drew to,
// and with it the last texture of that size.
constexpr std::int64_t kLargeUpscaledBytes = std::int64_t{16} << 20;
// The renderers draw on a surface as large as the window (the OpenGL drawable, the software
// framebuffer): the window is drawn up to this size in each direction, and a larger one is
// brought back within it. Far past it the surface no longer fits in memory, or in the renderer.
constexpr int kMaxOutputSide = 8192;
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The window's first size: the largest 4:3 size within four fifths of the desktop's usable area.
void InitialSize(int& width, int& height) {
  SDL_Rect usable{0, 0, 1600, 1200};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 1600, 1200};
  const int unit =
      std::max(1, std::min(usable.w * 4 / 5 / kAspectWidth, usable.h * 4 / 5 / kAspectHeight));
  width = unit * kAspectWidth;
  height = unit * kAspectHeight;
}

// The largest 4:3 rectangle in the output, centred; the rest stays black.
SDL_Rect PictureRect(int output_width, int output_height) {
  int width = output_width;
  int height = output_width * kAspectHeight / kAspectWidth;
  if (height > output_height) {
    height = output_height;
    width = output_height * kAspectWidth / kAspectHeight;
  }
  return SDL_Rect{(output_width - width) / 2, (output_height - height) / 2, width, height};
}

std::uint32_t Argb(Rgb colour) {
  return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
}

// A square wave, as a PC speaker sounds, with short ramps so that it starts and stops without a
// click.
std::vector<std::int16_t> MakeTone() {
  const int samples = kAudioRate * kTone_ms / 1000;
  const int ramp = kAudioRate * 5 / 1000;
  std::vector<std::int16_t> tone(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const bool high = (i * 2 * kToneHz / kAudioRate) % 2 == 0;
    const double envelope = std::min({1.0, double(i) / ramp, double(samples - 1 - i) / ramp});
    tone[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(std::lround((high ? 1.0 : -1.0) * 6000.0 * envelope));
  }
  return tone;
}

}  // namespace

std::string WindowDisplay::VideoDriver() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr ? driver : "";
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(std::string& error, CellForm copy_form,
                                                   std::atomic<bool>* answered) {
  // Only the displays named in the environment are tried: SDL would otherwise fall back on a
  // driver that draws nowhere to be seen when the named display is gone.
  std::string drivers;
  if (!EnvironmentSet("SDL_VIDEODRIVER")) {
    drivers = display_server::NamedDrivers(error);
    if (drivers.empty()) return nullptr;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // The program's own signal handling turns SIGINT and SIGTERM into keys.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Kryvon Calculator");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = drivers.empty() ? SDL_GetError() : display_server::NoAnswer();
    SDL_Quit();
    return nullptr;
  }
  if (answered != nullptr) *answered = true;

  std::unique_ptr<WindowDisplay> self(new WindowDisplay());
  self->copy_reader_ = std::make_unique<CellReader>(copy_form);
  int width = 0;
  int height = 0;
  InitialSize(width, height);
  self->window_ =
      SDL_CreateWindow("Kryvon Calculator", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (self->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  self->minimum_width_ = std::min(width, kMinimumWidth);
  self->minimum_height_ = std::min(height, kMinimumHeight);
  SDL_SetWindowMinimumSize(self->window_, self->minimum_width_, self->minimum_height_);
  SDL_SetWindowMaximumSize(self->window_, kMaxOutputSide, kMaxOutputSide);
  // The launcher's icon, for the desktop's task bar and window switcher.
  std::vector<Rgb> icon = DrawIcon(kIconSize);
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconSize, kIconSize, 24, kIconSize * 3, SDL_PIXELFORMAT_RGB24)) {
    SDL_SetWindowIcon(self->window_, surface);
    SDL_FreeSurface(surface);
  }
  self->pixels_.assign(kScreenWidth * kScreenHeight, Argb(Rgb{}));
  if (!self->CreateRenderer(error)) return nullptr;
  SDL_StartTextInput();
  const display_server::Connection connection =
      display_server::Attach(self->window_, self->minimum_width_, self->minimum_height_);
  self->event_fd_ = connection.event_fd;
  self->x_display_name_ = connection.name;
  self->Redraw();
  return self;
}

WindowDisplay::~WindowDisplay() {
  // Taking the window down waits for replies from the X server: with the server gone it would
  // wait for ever. The process is about to end, which frees it all.
  if (display_lost_ || display_server::Lost()) return;
  TearDown();
}

void WindowDisplay::TearDown() {
  // The server may go in the middle (a logout ends it and the program together): the I/O error
  // handler then jumps back here, and nothing more of SDL or X is touched. Only C frames (SDL,
  // Xlib, the GL driver) lie between this function and the handler, none with a destructor that
  // the jump would skip: this function calls SDL directly and holds no C++ object.
  std::jmp_buf jump;
  if (setjmp(jump) != 0) {
    display_server::ArmLostJump(nullptr);
    return;
  }
  display_server::ArmLostJump(&jump);
  if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  if (screen_ != nullptr) SDL_DestroyTexture(screen_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
  display_server::ArmLostJump(nullptr);
}

bool WindowDisplay::CreateRenderer(std::string& error) {
  // Render targets carry the whole-factor enlargement; a renderer without them still shows the
  // picture, by nearest-neighbour alone.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    error = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    max_texture_width_ = info.max_texture_width;
    max_texture_height_ = info.max_texture_height;
  }
  if (!CreateTextures(error)) return false;
  Upload(SDL_Rect{0, 0, kScreenWidth, kScreenHeight});
  return true;
}

void WindowDisplay::RenewRenderer() {
  DestroyTextures();
  SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  std::string error;
  if (!CreateRenderer(error)) ReportError("the window shows nothing more: " + error);
}

bool WindowDisplay::CreateTextures(std::string& error) {
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (screen_ == nullptr) {
    error = std::string("no texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
  return true;
}

void WindowDisplay::DestroyTextures() {
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  if (screen_ != nullptr) SDL_DestroyTexture(screen_);
  upscaled_ = nullptr;
  screen_ = nullptr;
  upscale_x_ = upscale_y_ = 0;
}

void WindowDisplay::Show(const FrameView& frame, WaitPoint) {
  if (display_lost_) return;
  if (!frame.graphics()) {
    ShowTextDisplay();
    return;
  }
  std::uint32_t colours[16];
  for (int attribute = 0; attribute < 16; ++attribute)
    colours[attribute] = Argb(EgaColour(frame.palette()[static_cast<std::size_t>(attribute)]));
  const Damage& damage = damage_.Look(frame);
  // Cell by cell, only where what is in the cell differs from what the window shows.
  int first_row = kRows + 1, last_row = 0, first_column = kColumns + 1, last_column = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (!damage.Row(row)) continue;
    // A copy takes the text of the picture shown.
    copy_reader_->ReadRowText(frame, row, shown_text_[static_cast<std::size_t>(row - 1)]);
    for (int column = 1; column <= kColumns; ++column) {
      if (!damage.Cell(row, column)) continue;
      const CellLines lines = frame.Lines(row, column);
      const auto x = static_cast<std::size_t>((column - 1) * kCellWidth);
      for (int line = 0; line < kCellHeight; ++line) {
        const auto y = static_cast<std::size_t>((row - 1) * kCellHeight + line);
        std::uint32_t* argb = pixels_.data() + y * kScreenWidth + x;
        for (int pixel = 0; pixel < kCellWidth; ++pixel) {
          const auto attribute = static_cast<std::uint8_t>((lines[line] >> (4 * pixel)) & 0xF);
          argb[pixel] = colours[attribute];
        }
      }
      first_row = std::min(first_row, row);
      last_row = std::max(last_row, row);
      first_column = std::min(first_column, column);
      last_column = std::max(last_column, column);
    }
  }
  picture_known_ = true;
  if (last_row > 0 && !help_shown_) {
    // Drawn at the next look at the window's events: the program is about to wait for them.
    Upload(SDL_Rect{(first_column - 1) * kCellWidth, (first_row - 1) * kCellHeight,
                    (last_column - first_column + 1) * kCellWidth,
                    (last_row - first_row + 1) * kCellHeight});
    redraw_needed_ = true;
  }
}

void WindowDisplay::ShowTextDisplay() {
  if (display_lost_) return;
  picture_known_ = false;
  damage_.Forget();
  if (std::all_of(pixels_.begin(), pixels_.end(), [](std::uint32_t p) { return p == Argb(Rgb{}); }))
    return;
  std::fill(pixels_.begin(), pixels_.end(), Argb(Rgb{}));
  if (help_shown_) return;
  Upload(SDL_Rect{0, 0, kScreenWidth, kScreenHeight});
  redraw_needed_ = true;
}

void WindowDisplay::Upload(const SDL_Rect& area) {
  const std::vector<std::uint32_t>& shown = help_shown_ ? help_pixels_ : pixels_;
  if (screen_ != nullptr) {
    SDL_UpdateTexture(screen_, &area,
                      shown.data() + static_cast<std::size_t>(area.y) * kScreenWidth +
                          static_cast<std::size_t>(area.x),
                      kScreenWidth * 4);
  }
}

// "Sharp bilinear": enlarge by the largest whole factors that do not exceed the picture's size on
// the output, with nearest-neighbour, then smoothly to the exact 4:3 rectangle. Every screen pixel
// keeps a sharp core and every row the same height; only the seams are blended.
void WindowDisplay::Redraw() {
  redraw_needed_ = false;
  if (renderer_ == nullptr || screen_ == nullptr || display_lost_) return;
  int output_width = 0;
  int output_height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return;
  auto within = [](int limit, int cap) { return limit > 0 ? std::min(limit, cap) : cap; };
  const int max_output_width = within(max_texture_width_, kMaxOutputSide);
  const int max_output_height = within(max_texture_height_, kMaxOutputSide);
  if (output_width > max_output_width || output_height > max_output_height) {
    // Brought back within what can be drawn, in the same shape; drawn when its size has changed.
    const double scale = std::min(double(max_output_width) / output_width,
                                  double(max_output_height) / output_height);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_SetWindowSize(window_, std::max(1, static_cast<int>(width * scale)),
                      std::max(1, static_cast<int>(height * scale)));
    return;
  }
  const SDL_Rect picture = PictureRect(output_width, output_height);

  const int max_factor_x = std::max(1, within(max_texture_width_, kMaxUpscaledSide) / kScreenWidth);
  const int max_factor_y =
      std::max(1, within(max_texture_height_, kMaxUpscaledSide) / kScreenHeight);
  const int factor_x = std::clamp(picture.w / kScreenWidth, 1, max_factor_x);
  const int factor_y = std::clamp(picture.h / kScreenHeight, 1, max_factor_y);
  if (SDL_RenderTargetSupported(renderer_) &&
      (upscaled_ == nullptr || factor_x != upscale_x_ || factor_y != upscale_y_)) {
    const auto bytes = [](int x, int y) {
      return std::int64_t{kScreenWidth} * x * kScreenHeight * y * 4;
    };
    if (upscaled_ != nullptr && bytes(upscale_x_, upscale_y_) > kLargeUpscaledBytes &&
        bytes(factor_x, factor_y) < bytes(upscale_x_, upscale_y_)) {
      RenewRenderer();
      if (renderer_ == nullptr || screen_ == nullptr) return;
    }
    if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
    upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * factor_x, kScreenHeight * factor_y);
    upscale_x_ = factor_x;
    upscale_y_ = factor_y;
    if (upscaled_ != nullptr) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
  }

  SDL_Texture* source = screen_;
  if (upscaled_ != nullptr && SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = upscaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

void WindowDisplay::Bell() {
  if (audio_failed_) return;
  if (audio_device_ == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      audio_failed_ = true;
      return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kAudioRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audio_device_ == 0) {
      audio_failed_ = true;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    tone_ = MakeTone();
    SDL_PauseAudioDevice(audio_device_, 0);
  }
  const auto tone_bytes = static_cast<Uint32>(tone_.size() * sizeof(std::int16_t));
  // Bells that come faster than they sound merge instead of piling up.
  if (SDL_GetQueuedAudioSize(audio_device_) > tone_bytes) return;
  SDL_QueueAudio(audio_device_, tone_.data(), tone_bytes);
}

void WindowDisplay::PumpEvents() {
  // Until none is left anywhere: drawing may have read further events off the connection.
  do {
    SDL_Event event;
    while (!display_lost_ && SDL_PollEvent(&event) != 0) HandleEvent(event);
    if (display_server::Lost() && !display_lost_) {
      display_lost_ = true;
      close_requested_ = true;
      ReportError("the window's display has gone; ending as when the window is closed");
    }
    if (display_lost_) return;
    if (redraw_needed_) Redraw();
    SDL_PumpEvents();
  } while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0);
}

void WindowDisplay::WaitForEvent(int timeout_ms, int wake_fd) {
  if (display_lost_) return;
  if (event_fd_ < 0) {
    // No descriptor to wait on: short waits, so that the wake descriptor is seen in time.
    constexpr int kSlice_ms = 50;
    SDL_WaitEventTimeout(nullptr, timeout_ms < 0 ? kSlice_ms : std::min(timeout_ms, kSlice_ms));
    return;
  }
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  display_server::Wait(event_fd_, wake_fd, timeout_ms);
}

void WindowDisplay::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          close_requested_ = true;
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          KeepMinimumSize();
          redraw_needed_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          redraw_needed_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_needed_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET: {
      // Every texture is gone with the device.
      DestroyTextures();
      std::string ignored;
      if (CreateTextures(ignored)) Upload(SDL_Rect{0, 0, kScreenWidth, kScreenHeight});
      redraw_needed_ = true;
      break;
    }
    case SDL_KEYDOWN:
      if (IsFullScreenSwitch(event.key.keysym) && event.key.repeat == 0) ToggleFullScreen();
      if (IsCopyKey(event.key.keysym) && event.key.repeat == 0) CopyScreen();
      if (IsHelpKey(event.key.keysym) && event.key.repeat == 0) ToggleHelp();
      if (help_shown_ && event.key.keysym.sym == SDLK_ESCAPE) {
        ToggleHelp();
        return;  // it closed the card, and is no key of the editor's
      }
      break;
    default:
      break;
  }
  if (input_handler_) input_handler_(event);
}

void WindowDisplay::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_needed_ = true;
}

void WindowDisplay::ToggleHelp() {
  help_shown_ = !help_shown_;
  if (help_shown_ && help_pixels_.empty()) {
    const std::unique_ptr<Screen> card = DrawHelpCard();
    const Page& page = card->visible();
    help_pixels_.resize(page.size());
    std::transform(page.begin(), page.end(), help_pixels_.begin(), [&card](std::uint8_t attribute) {
      return Argb(EgaColour(card->palette()[attribute & 15u]));
    });
  }
  Upload(SDL_Rect{0, 0, kScreenWidth, kScreenHeight});
  redraw_needed_ = true;
}

void WindowDisplay::KeepMinimumSize() {
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width >= minimum_width_ && height >= minimum_height_) {
    refused_width_ = refused_height_ = 0;
    return;
  }
  // Asked once for each size: a window manager that keeps the window so (a tiling one) has the
  // last word, instead of an endless exchange.
  if (width == refused_width_ && height == refused_height_) return;
  refused_width_ = width;
  refused_height_ = height;
  SDL_SetWindowSize(window_, std::max(width, minimum_width_), std::max(height, minimum_height_));
}

void WindowDisplay::CopyScreen() {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1) text += '\n';
    if (picture_known_) text += shown_text_[static_cast<std::size_t>(row - 1)];
  }
  SDL_SetClipboardText(text.c_str());
}

std::optional<std::string> WindowDisplay::SelectionText(bool primary_selection) {
  if (display_lost_) return "";
  if (!x_display_name_.empty()) {
    std::optional<std::string> text =
        display_server::ReadSelection(x_display_name_, primary_selection);
    if (display_server::Lost()) return "";  // the end of the program comes next, not a bell
    return text;
  }
  char* text = primary_selection ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  if (text == nullptr) return "";
  std::string copy(text);
  SDL_free(text);
  return copy;
}

}  // namespace kryvon
