// SPDX-License-Identifier: MIT
// The entries of the window module: the symbols that the program looks up in it.
#include "platform/window/display.h"
#include "platform/window/keys.h"
#include "window_build.h"

// Which build the module comes from: the program opens the window only from a module of its own.
extern "C" const char KryvonWindowBuild[] = KRYVON_WINDOW_BUILD;

extern "C" kryvon::WindowPresentation* KryvonOpenWindow(std::string* error,
                                                        kryvon::CellForm copy_form) {
  return kryvon::WindowDisplay::Open(*error, copy_form).release();
}
