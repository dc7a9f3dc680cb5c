// SPDX-License-Identifier: MIT
// The window as the program sees it, without SDL: a presentation whose events must be pumped,
// and the keys read from it. The window itself lives in a module of its own (kryvon-window.so),
// loaded only when a window is wanted, so that a run without one loads nothing of SDL, X11 or
// audio.
#pragma once

#include <memory>
#include <string>

#include "console/key_source.h"
#include "console/presentation.h"
#include "platform/text/cell_reader.h"

namespace kryvon {

class WindowPresentation : public Presentation {
 public:
  // Handles every waiting event of the window (drawing, resizing, full screen, a copy of the
  // screen, a close request).
  virtual void PumpEvents() = 0;
  // The window was closed (for good).
  virtual bool CloseRequested() const = 0;
  // Readable when events come for the window, once PumpEvents has handled those there were; -1
  // when the window cannot tell (its events must then be pumped from time to time).
  virtual int EventFd() const = 0;
  // The keyboard read from the window; at most one at a time.
  virtual std::unique_ptr<KeySource> MakeKeys() = 0;
  // The video driver the window opened on: "x11", "wayland", "offscreen"...
  virtual std::string VideoDriver() const = 0;
};

// Why no window opened.
struct WindowFailure {
  std::string reason;  // bare, without "kryvon: "
  // Worth a word even when the program goes on without the window: the module is missing,
  // refused or broken, or the display did not answer in time. A display that is simply not there
  // (nothing set, nothing listening) is no fault.
  bool fault = false;
};

// The window's class (X11's WM_CLASS) and app id (Wayland's): the name of the desktop entry, whose
// StartupWMClass it is, so that docks and task bars pair the window with its launcher.
inline constexpr const char* kWindowClass = "org.kryvon.Kryvon";

// How long the display may take to answer. A display can accept the connection and never answer:
// past this the program goes on as if there were no display, and leaves the attempt behind. Once
// it has answered, the window takes what the machine needs to make it.
inline constexpr int kWindowPatience_s = 5;

// Opens the window "Kryvon Calculator" from the window module; null, with the reason in
// `failure`, when the module or a graphical display cannot be had. The module is taken only from
// beside the program (a build) or from lib/kryvon beside the program's bin folder (an install),
// and only when nobody but root and the running user can have changed it. The open runs on a
// thread of its own, waited for until the window is made (the display answering within
// kWindowPatience_s) or until a signal asks for a quit or a break. A copy of the screen writes the
// cells that are no glyph in `copy_form`. The window's class is kWindowClass, unless
// SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS says otherwise.
std::unique_ptr<WindowPresentation> OpenWindow(WindowFailure& failure, CellForm copy_form);

}  // namespace kryvon
