// SPDX-License-Identifier: MIT
// Kryvon on a web page: the page's script starts a run of the calculator and hands over its keys;
// the picture goes to the page's canvas.
#include <emscripten/emscripten.h>

#include <string>

#include "calculator/calculator.h"
#include "console/console.h"
#include "platform/web/dom_keymap.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_keys.h"

namespace {

kryvon::WebKeys& Keys() {
  static kryvon::WebKeys keys;
  return keys;
}

kryvon::WebCanvas* running_canvas = nullptr;  // while a run is on
char key_name[32];                            // the page writes a key's name here

}  // namespace

extern "C" {

// One run of the program, from the blank start-up display to its end. The page calls it
// asynchronously: the run's waits give the browser its thread back.
EMSCRIPTEN_KEEPALIVE void kryvon_run() {
  using namespace kryvon;
  Keys().Clear();
  WebCanvas canvas;
  running_canvas = &canvas;
  // Keyboard and screen are the user's console: a report or a break waits for a key.
  Console console(Keys(), {&canvas}, ConsoleOptions{.interactive = true});
  Calculator(console).Run();
  running_canvas = nullptr;
}

EMSCRIPTEN_KEEPALIVE char* kryvon_key_name_buffer() {
  return key_name;
}

// A key press named in the key name buffer; 1 when it is the program's key (the page then keeps it
// from the browser).
EMSCRIPTEN_KEEPALIVE int kryvon_key(int modifiers) {
  if (running_canvas == nullptr) return 0;
  key_name[sizeof key_name - 1] = '\0';
  const auto key = kryvon::KeyFromDomKey(key_name, modifiers);
  if (!key) return 0;
  Keys().Push(*key);
  return 1;
}

// A character of typed or pasted text; 1 when it is the program's key (the page counts them).
EMSCRIPTEN_KEEPALIVE int kryvon_text(int character) {
  if (running_canvas == nullptr) return 0;
  const auto key = kryvon::KeyFromTextCharacter(static_cast<char32_t>(character));
  if (!key) return 0;
  Keys().Push(*key);
  return 1;
}

// The screen's text, UTF-8, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kryvon_screen_text() {
  static std::string text;
  text = running_canvas != nullptr ? running_canvas->Text() : std::string();
  return text.c_str();
}

}  // extern "C"
