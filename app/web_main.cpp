// SPDX-License-Identifier: MIT
// Kryvon on a web page: the page's script starts a run of the calculator and hands over its keys;
// the picture goes to the page's canvas.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/front.h"
#include "calculator/calculator.h"
#include "console/console.h"
#include "console/font.h"
#include "platform/text/codepage.h"
#include "platform/web/dom_keymap.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_keys.h"

namespace {

kryvon::WebKeys& Keys() {
  static kryvon::WebKeys keys;
  return keys;
}

// The page's front: the keys that the page's calls hand over, cleared for each run, and its canvas.
class PageFront final : public kryvon::Front {
 public:
  PageFront() { Keys().Clear(); }
  kryvon::KeySource& keys() override { return Keys(); }
  std::vector<kryvon::Presentation*> presentations() override { return {&canvas_}; }
  kryvon::WebCanvas& canvas() { return canvas_; }

 private:
  kryvon::WebCanvas canvas_;
};

kryvon::WebCanvas* running_canvas = nullptr;  // while a run is on
char key_name[32];                            // the page writes a key's name here

}  // namespace

extern "C" {

// One run of the program, from the blank start-up display to its end. The page calls it
// asynchronously: the run's waits give the browser its thread back.
EMSCRIPTEN_KEEPALIVE void kryvon_run() {
  using namespace kryvon;
  PageFront front;
  running_canvas = &front.canvas();
  // Keyboard and screen are the user's console: a report or a break waits for a key.
  Console console(front.keys(), front.presentations(), ConsoleOptions{.interactive = true});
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

// The screen's text, UTF-8, valid until the next call; the cells that are no character read in
// the cell form numbered `form` (0 braille, 1 ASCII, 2 blank).
EMSCRIPTEN_KEEPALIVE const char* kryvon_screen_text(int form) {
  static std::string text;
  const bool known = form >= 0 && form <= static_cast<int>(kryvon::CellForm::Blank);
  text = running_canvas != nullptr && known
             ? running_canvas->Text(static_cast<kryvon::CellForm>(form))
             : std::string();
  return text.c_str();
}

// The row (1..25) where the line editor's cursor mark stands while it waits; 0 when none does.
EMSCRIPTEN_KEEPALIVE int kryvon_cursor_row() {
  return running_canvas != nullptr ? running_canvas->CursorRow() : 0;
}

// The screen's 8 x 14 font: 14 rows of each of the 256 glyphs, bit 7 the leftmost pixel. The page
// draws its help card with it.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kryvon_font() {
  return kryvon::kFont[0].data();
}

// The code page 437 byte of a Unicode character; -1 when it has none.
EMSCRIPTEN_KEEPALIVE int kryvon_cp437(int character) {
  const auto byte = kryvon::Cp437FromUnicode(static_cast<char32_t>(character));
  return byte ? *byte : -1;
}

}  // extern "C"
