// The window presentation: the screen in an SDL2 window, the keyboard read from it, and the bell
// as a short tone. SDL itself stays inside this presentation's files.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/key_source.h"
#include "console/presentation.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace kryvon {

class SdlWindow final : public Presentation, public KeySource {
 public:
  // Opens the window "Kryvon Calculator"; nullptr when no graphical display can be had, with a
  // bare reason in `error` (such as "neither DISPLAY nor WAYLAND_DISPLAY is set"). Without
  // SDL_VIDEODRIVER set, a display needs DISPLAY or WAYLAND_DISPLAY: the program never takes over
  // a text console's screen on its own.
  static std::unique_ptr<SdlWindow> Open(std::string& error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The visible page through the live palette, sharp and in 4:3 at any window size. The picture
  // is kept and drawn again whenever the window needs it.
  void Show(const Frame& frame, WaitPoint point) override;
  void ShowTextDisplay() override;  // black
  // A short 800 Hz tone; without an audio device, nothing.
  void Bell() override;

  // Quit once the window was closed (for good) or SIGTERM/SIGHUP came; Break after a SIGINT.
  Key ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int duration_ms) override;

  // For when the keys come from elsewhere (piped standard input): keeps the window drawn, resizable
  // and switchable to full screen, drops its key presses, and remembers a close request.
  void HandleWindowEvents();
  bool CloseRequested() const { return close_requested_; }

  // For tests that inspect the window itself.
  SDL_Window* sdl_window() const { return window_; }

 private:
  SdlWindow() = default;
  bool CreateTextures(std::string& error);
  void DestroyTextures();
  void HandleEvents(bool take_keys);
  void HandleEvent(const SDL_Event& event, bool take_keys);
  void HandleKeyDown(const SDL_KeyboardEvent& event, bool take_keys);
  void HandleKeyUp(const SDL_KeyboardEvent& event, bool take_keys);
  void Paste();
  void RequestClose();
  void ToggleFullScreen();
  void Upload();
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
  bool redraw_needed_ = true;          // the window has not been drawn yet

  std::deque<Key> keys_;
  std::uint16_t modifiers_ = 0;  // as the last key event reported them
  int alt_number_ = -1;          // a code being typed with Alt and the keypad digits
  bool close_requested_ = false;

  std::uint32_t audio_device_ = 0;
  bool audio_failed_ = false;
  std::vector<std::int16_t> tone_;
};

}  // namespace kryvon
