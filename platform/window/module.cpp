// SPDX-License-Identifier: MIT
// The entries of the window module: the symbols that the program looks up in it.
#include <SDL.h>

#include "platform/window/display.h"
#include "platform/window/keys.h"
#include "window_build.h"

// Which build the module comes from: the program opens the window only from a module of its own.
extern "C" const char KryvonWindowBuild[] = KRYVON_WINDOW_BUILD;

// Called on a thread of the program's that only opens the window; the program uses the window
// from its main thread afterwards.
extern "C" kryvon::WindowPresentation* KryvonOpenWindow(std::string* error,
                                                        kryvon::CellForm copy_form,
                                                        std::atomic<bool>* answered) {
  std::unique_ptr<kryvon::WindowDisplay> window =
      kryvon::WindowDisplay::Open(*error, copy_form, answered);
  // The renderer's GL context is current on this thread alone: let go of it, so that the main
  // thread can take it up at its first drawing.
  if (window) SDL_GL_MakeCurrent(nullptr, nullptr);
  return window.release();
}
