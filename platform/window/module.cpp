// SPDX-License-Identifier: MIT
// The entry of the window module: the one symbol that the program looks up in it.
#include "platform/window/display.h"
#include "platform/window/keys.h"

extern "C" kryvon::WindowPresentation* KryvonOpenWindow(std::string* error,
                                                        kryvon::CellForm copy_form) {
  return kryvon::WindowDisplay::Open(*error, copy_form).release();
}
