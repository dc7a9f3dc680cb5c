// SPDX-License-Identifier: MIT
// The window presentation: the screen in an SDL2 window, and the bell as a short tone. The window's
// event pump lives here too; its input events go to the window's keys (keys.h) when the keys come
// from the window. SDL itself stays inside this folder's files.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/damage.h"
#include "console/presentation.h"
#include "platform/text/cell_reader.h"
#include "platform/window/window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
union SDL_Event;

namespace kryvon {

class WindowDisplay final : public WindowPresentation {
 public:
  // Opens the window "Kryvon Calculator"; nullptr when no graphical display can be had, with a
  // bare reason in `error` (such as "neither DISPLAY nor WAYLAND_DISPLAY is set"). Without
  // SDL_VIDEODRIVER set, only the X server of DISPLAY and the Wayland compositor of
  // WAYLAND_DISPLAY are tried: the program never takes over a text console's screen on its own,
  // nor opens a window that nobody sees. A copy of the screen (Ctrl+Shift+C) writes the cells that
  // are no glyph in `copy_form`. `answered`, when given, is set once the display has answered
  // (what follows may still take long on a slow machine, but no longer waits for an answer).
  static std::unique_ptr<WindowDisplay> Open(std::string& error,
                                             CellForm copy_form = CellForm::Braille,
                                             std::atomic<bool>* answered = nullptr);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  // The visible page through the live palette, sharp and in 4:3 at any window size. Only the
  // cells that look different are sent; the window is drawn at the next PumpEvents (the program
  // is about to wait), and again whenever it needs it.
  void Show(const FrameView& frame, WaitPoint point) override;
  void ShowTextDisplay() override;  // black
  // A short 800 Hz tone; without an audio device, nothing.
  void Bell() override;

  // Handles every waiting event: the window's own (drawing, resizing, full screen, a copy of the
  // screen, the help card, a close request) here, and each of them passed on to the input
  // handler, if there is one; but for the Esc that closes the help card, which goes no further.
  void PumpEvents() override;
  int EventFd() const override { return event_fd_; }
  // Waits up to `timeout_ms` (-1: as long as it takes) for an event of the window or for
  // `wake_fd` to become readable; the caller then pumps the events.
  void WaitForEvent(int timeout_ms, int wake_fd);
  // The window was closed (for good).
  bool CloseRequested() const override { return close_requested_; }
  std::string VideoDriver() const override;
  // The window's keys (keys.h).
  std::unique_ptr<KeySource> MakeKeys() override;
  // Where the events go after the window has seen them; none while the keys come from elsewhere
  // (piped standard input): key presses are then dropped.
  void SetInputHandler(std::function<void(const SDL_Event&)> handler) {
    input_handler_ = std::move(handler);
  }

  // The clipboard's text, or X11's primary selection; empty when there is none, nothing when its
  // owner gave no text (refused, or did not answer in time). A large text comes too, whole up to
  // far more than a line takes.
  std::optional<std::string> SelectionText(bool primary_selection);

  // For tests that inspect the window itself.
  SDL_Window* sdl_window() const { return window_; }
  bool help_shown() const { return help_shown_; }

 private:
  WindowDisplay() = default;
  // Takes everything down, unless the X server goes meanwhile.
  void TearDown();
  bool CreateRenderer(std::string& error);  // with its textures, the picture uploaded
  // Gives back all that the renderer holds, and makes it anew.
  void RenewRenderer();
  bool CreateTextures(std::string& error);
  void DestroyTextures();
  void HandleEvent(const SDL_Event& event);
  void ToggleFullScreen();
  // The help card (F1) in place of the screen's picture, or the picture again. The screen's
  // picture goes on being brought up to date meanwhile, unseen.
  void ToggleHelp();
  // When the window is smaller than it may be (a window manager that does not keep to the
  // minimum, or none), it is made as large as that again.
  void KeepMinimumSize();
  // The screen as text on the clipboard: the rows as read from the cells, trailing blanks
  // removed, joined by line feeds.
  void CopyScreen();
  // An area of what the window shows (the screen's picture, or the help card) to the renderer.
  void Upload(const SDL_Rect& area);
  void Redraw();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;    // 640 x 350, the picture as it is
  SDL_Texture* upscaled_ = nullptr;  // the picture enlarged by whole factors, nearest-neighbour
  int upscale_x_ = 0;
  int upscale_y_ = 0;
  int max_texture_width_ = 0;
  int max_texture_height_ = 0;
  std::vector<std::uint32_t> pixels_;  // ARGB of the picture last shown
  bool help_shown_ = false;
  std::vector<std::uint32_t> help_pixels_;  // ARGB of the help card, once it was shown
  int minimum_width_ = 0;
  int minimum_height_ = 0;
  int refused_width_ = 0;  // the too small size last asked to be made larger
  int refused_height_ = 0;
  bool redraw_needed_ = true;                // the window has not been drawn yet
  std::unique_ptr<CellReader> copy_reader_;  // in the cell form of a copy
  bool picture_known_ = false;  // pixels_ show the graphics screen, not the text display
  std::array<std::string, kRows> shown_text_;  // the rows of the picture shown, as a copy reads
  DamageTracker damage_{DamagePolicy{.cells = true, .colours = true}};

  bool close_requested_ = false;
  int event_fd_ = -1;           // the X server's connection
  std::string x_display_name_;  // the X server's, for reading selections; empty on other drivers
  bool display_lost_ = false;   // the X server went away: nothing is drawn any more
  std::function<void(const SDL_Event&)> input_handler_;

  std::uint32_t audio_device_ = 0;
  bool audio_failed_ = false;
  std::vector<std::int16_t> tone_;
};

}  // namespace kryvon
