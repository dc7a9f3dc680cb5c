// SPDX-License-Identifier: MIT
// SDL keyboard events, pushed into SDL's queue under the dummy video driver, reach the window's
// keys as the editor's keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/key.h"
#include "platform/posix/signals.h"
#include "platform/window/display.h"
#include "platform/window/keymap.h"
#include "platform/window/keys.h"
#include "tests/support/key_print.h"
#include "tests/support/painted_screen.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

// One step of a case: a key press (or release) with its modifiers, text input, or a middle click.
struct Input {
  enum class Type { Down, Up, Repeat, Text, MiddleClick } type;
  SDL_Keycode sym = 0;
  Uint16 mod = 0;
  const char* text = "";
};

Input Down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return {Input::Type::Down, sym, mod};
}
Input Up(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return {Input::Type::Up, sym, mod};
}
Input Repeat(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return {Input::Type::Repeat, sym, mod};
}
Input Text(const char* text) {
  return {Input::Type::Text, 0, 0, text};
}
Input MiddleClick() {
  return {Input::Type::MiddleClick};
}

void Push(const Input& input) {
  SDL_Event event{};
  switch (input.type) {
    case Input::Type::Down:
    case Input::Type::Up:
    case Input::Type::Repeat:
      event.type = input.type == Input::Type::Up ? SDL_KEYUP : SDL_KEYDOWN;
      event.key.state = input.type == Input::Type::Up ? SDL_RELEASED : SDL_PRESSED;
      event.key.repeat = input.type == Input::Type::Repeat ? 1 : 0;
      event.key.keysym.sym = input.sym;
      event.key.keysym.scancode = SDL_GetScancodeFromKey(input.sym);
      event.key.keysym.mod = input.mod;
      break;
    case Input::Type::Text:
      event.type = SDL_TEXTINPUT;
      std::strncpy(event.text.text, input.text, sizeof event.text.text - 1);
      break;
    case Input::Type::MiddleClick:
      event.type = SDL_MOUSEBUTTONDOWN;
      event.button.button = SDL_BUTTON_MIDDLE;
      event.button.state = SDL_PRESSED;
      break;
  }
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class WindowKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    window_ = WindowDisplay::Open(error).release();
    ASSERT_NE(window_, nullptr) << error;
    keys_ = new WindowKeys(*window_);
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
    delete window_;
    window_ = nullptr;
  }

  // Pushes the inputs, then a release of every modifier, and takes every key they gave.
  static std::vector<Key> KeysOf(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) Push(input);
    Push(Up(SDLK_LCTRL, KMOD_NONE));
    std::vector<Key> keys;
    while (keys_->KeyWaiting()) keys.push_back(keys_->ReadKey());
    return keys;
  }

  static WindowDisplay* window_;
  static WindowKeys* keys_;
};

WindowDisplay* WindowKeysTest::window_ = nullptr;
WindowKeys* WindowKeysTest::keys_ = nullptr;

constexpr Key K(KeyKind kind, std::uint8_t code = 0) {
  return Key::Of(kind, code);
}
constexpr Key C(std::uint8_t code) {
  return Key::Char(code);
}

struct Case {
  const char* name;
  std::vector<Input> inputs;
  std::vector<Key> expected;
};

TEST_F(WindowKeysTest, EventsBecomeTheEditorsKeys) {
  const Uint16 ctrl = KMOD_LCTRL;
  const Uint16 alt = KMOD_LALT;
  const Uint16 shift = KMOD_LSHIFT;
  const std::vector<Case> cases = {
      // Characters come from text input, whatever the key press was.
      {"plain letter", {Down(SDLK_a), Text("a")}, {C('a')}},
      {"shifted letter", {Down(SDLK_a, shift), Text("A")}, {C('A')}},
      {"space", {Down(SDLK_SPACE), Text(" ")}, {C(' ')}},
      {"e acute is 130", {Down(SDLK_e), Text("\xC3\xA9")}, {C(130)}},
      {"several characters in one event",
       {Text("1\xC3\xBC\xE2\x96\x88")},
       {C('1'), C(129), C(219)}},
      {"no code page 437 byte: ignored", {Text("\xE2\x82\xAC"), Text("\xF0\x9F\x98\x80")}, {}},
      {"broken UTF-8 skipped", {Text("\xC3x\x80y")}, {C('x'), C('y')}},
      // Their code page 437 bytes are 13, 12, 9, 10, 1 and 27: never put into the line.
      {"pictures of control codes dropped",
       {Text("\xE2\x99\xAA\xE2\x99\x80\xE2\x97\x8B\xE2\x97\x99\xE2\x98\xBA\xE2\x86\x90"
             "7")},
       {C('7')}},
      {"AltGr as Mode keeps text", {Down(SDLK_q, KMOD_MODE), Text("@")}, {C('@')}},
      {"AltGr as Ctrl+Right Alt keeps text",
       {Down(SDLK_q, KMOD_LCTRL | KMOD_RALT), Text("@")},
       {C('@')}},
      {"Ctrl+digit text dropped", {Down(SDLK_1, ctrl), Text("1")}, {}},
      {"Ctrl+letter text dropped", {Down(SDLK_a, ctrl), Text("a")}, {C(1)}},
      {"Alt text dropped", {Down(SDLK_x, alt), Text("x")}, {K(KeyKind::Alt, 'x')}},
      {"text again after Ctrl is let go",
       {Down(SDLK_1, ctrl), Up(SDLK_LCTRL), Text("1")},
       {C('1')}},
      // Editing keys.
      {"Enter", {Down(SDLK_RETURN)}, {K(KeyKind::Enter)}},
      {"keypad Enter", {Down(SDLK_KP_ENTER)}, {K(KeyKind::Enter)}},
      {"Backspace", {Down(SDLK_BACKSPACE)}, {K(KeyKind::Backspace)}},
      {"Del", {Down(SDLK_DELETE)}, {K(KeyKind::Delete)}},
      {"Ins", {Down(SDLK_INSERT)}, {K(KeyKind::Insert)}},
      {"Esc", {Down(SDLK_ESCAPE)}, {K(KeyKind::Escape)}},
      {"Tab", {Down(SDLK_TAB)}, {K(KeyKind::Tab)}},
      {"Shift-Tab", {Down(SDLK_TAB, shift)}, {K(KeyKind::ShiftTab)}},
      {"arrows",
       {Down(SDLK_LEFT), Down(SDLK_RIGHT), Down(SDLK_UP), Down(SDLK_DOWN)},
       {K(KeyKind::Left), K(KeyKind::Right), K(KeyKind::Up), K(KeyKind::Down)}},
      {"auto-repeat keeps moving",
       {Down(SDLK_LEFT), Repeat(SDLK_LEFT)},
       {K(KeyKind::Left), K(KeyKind::Left)}},
      {"Home End PgUp PgDn",
       {Down(SDLK_HOME), Down(SDLK_END), Down(SDLK_PAGEUP), Down(SDLK_PAGEDOWN)},
       {K(KeyKind::Home), K(KeyKind::End), K(KeyKind::PageUp), K(KeyKind::PageDown)}},
      {"Ctrl forms",
       {Down(SDLK_LEFT, ctrl), Down(SDLK_RIGHT, ctrl), Down(SDLK_END, ctrl), Down(SDLK_HOME, ctrl),
        Down(SDLK_PAGEUP, ctrl), Down(SDLK_PAGEDOWN, KMOD_RCTRL)},
       {K(KeyKind::CtrlLeft), K(KeyKind::CtrlRight), K(KeyKind::CtrlEnd), K(KeyKind::CtrlHome),
        K(KeyKind::CtrlPageUp), K(KeyKind::CtrlPageDown)}},
      {"keypad with Num Lock off is editing keys",
       {Down(SDLK_KP_7), Down(SDLK_KP_1), Down(SDLK_KP_4, ctrl), Down(SDLK_KP_PERIOD)},
       {K(KeyKind::Home), K(KeyKind::End), K(KeyKind::CtrlLeft), K(KeyKind::Delete)}},
      {"keypad with Num Lock on types digits", {Down(SDLK_KP_7, KMOD_NUM), Text("7")}, {C('7')}},
      // The Ctrl letters: the control bytes they type (key.h, KeyFromByte).
      {"Ctrl letters with editing roles",
       {Down(SDLK_m, ctrl), Down(SDLK_h, ctrl), Down(SDLK_RIGHTBRACKET, ctrl),
        Down(SDLK_BACKSLASH, ctrl), Down(SDLK_k, ctrl), Down(SDLK_n, ctrl), Down(SDLK_b, ctrl),
        Down(SDLK_f, ctrl), Down(SDLK_e, ctrl), Down(SDLK_u, ctrl), Down(SDLK_r, ctrl),
        Down(SDLK_i, ctrl), Down(SDLK_t, ctrl), Down(SDLK_j, ctrl), Down(SDLK_c, ctrl)},
       {K(KeyKind::Enter), K(KeyKind::Backspace), K(KeyKind::Left), K(KeyKind::Right),
        K(KeyKind::Home), K(KeyKind::End), K(KeyKind::CtrlLeft), K(KeyKind::CtrlRight),
        K(KeyKind::CtrlEnd), K(KeyKind::Escape), K(KeyKind::Insert), K(KeyKind::Tab),
        K(KeyKind::CtrlT), K(KeyKind::CtrlJ), K(KeyKind::Break)}},
      {"Ctrl letters that enter codes",
       {Down(SDLK_a, ctrl), Down(SDLK_d, ctrl), Down(SDLK_o, ctrl), Down(SDLK_p, ctrl),
        Down(SDLK_q, ctrl), Down(SDLK_s, ctrl), Down(SDLK_v, ctrl), Down(SDLK_w, ctrl),
        Down(SDLK_x, ctrl), Down(SDLK_y, ctrl), Down(SDLK_z, ctrl | shift)},
       {C(1), C(4), C(15), C(16), C(17), C(19), C(22), C(23), C(24), C(25), C(26)}},
      {"bell keys",
       {Down(SDLK_g, ctrl), Down(SDLK_l, ctrl), Down(SDLK_6, ctrl | shift),
        Down(SDLK_MINUS, ctrl | shift), Down(SDLK_2, ctrl), Down(SDLK_PRINTSCREEN, ctrl)},
       {K(KeyKind::CtrlG), K(KeyKind::CtrlL), K(KeyKind::CtrlCaret), K(KeyKind::CtrlUnderscore),
        K(KeyKind::Ctrl2), K(KeyKind::CtrlPrintScreen)}},
      {"Ctrl+digit text dropped, Ctrl-2 kept",
       {Down(SDLK_2, ctrl), Text("2")},
       {K(KeyKind::Ctrl2)}},
      {"Ctrl+Pause is Break", {Down(SDLK_PAUSE, ctrl)}, {K(KeyKind::Break)}},
      {"Pause alone is nothing", {Down(SDLK_PAUSE)}, {}},
      {"Ctrl+Up has no key", {Down(SDLK_UP, ctrl)}, {}},
      // Function keys and Alt.
      {"F5", {Down(SDLK_F5)}, {K(KeyKind::Function, 5)}},
      {"F1 and F12",
       {Down(SDLK_F1), Down(SDLK_F12)},
       {K(KeyKind::Function, 1), K(KeyKind::Function, 12)}},
      {"modified function keys",
       {Down(SDLK_F5, shift), Down(SDLK_F10, ctrl), Down(SDLK_F11, alt)},
       {K(KeyKind::ModifiedFunction, 5), K(KeyKind::ModifiedFunction, 10),
        K(KeyKind::ModifiedFunction, 11)}},
      {"Alt with letter, digit, - and =",
       {Down(SDLK_x, alt), Down(SDLK_7, alt), Down(SDLK_MINUS, alt), Down(SDLK_EQUALS, alt)},
       {K(KeyKind::Alt, 'x'), K(KeyKind::Alt, '7'), K(KeyKind::Alt, '-'), K(KeyKind::Alt, '=')}},
      {"Alt with other keys is nothing", {Down(SDLK_COMMA, alt), Down(SDLK_LEFT, alt)}, {}},
      {"Alt and keypad digits type a code",
       {Down(SDLK_LALT, alt), Down(SDLK_KP_1, alt | KMOD_NUM), Down(SDLK_KP_3, alt | KMOD_NUM),
        Down(SDLK_KP_0, alt | KMOD_NUM), Up(SDLK_LALT)},
       {C(130)}},
      {"modifiers alone are nothing", {Down(SDLK_LSHIFT, shift), Down(SDLK_LCTRL, ctrl)}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysOf(c.inputs), c.expected) << c.name;
  }
}

// A PC keyboard's keys that are keys of their own, as the editor's key table names them: alone
// and with Ctrl (nothing: the press is no key; the Ctrl symbols are the control codes they type).
struct PcKey {
  SDL_Keycode sym;
  std::optional<Key> alone;
  std::optional<Key> with_ctrl;
};

std::vector<PcKey> PcKeys() {
  using enum KeyKind;
  std::vector<PcKey> keys = {
      {SDLK_RETURN, K(Enter), K(CtrlJ)},
      {SDLK_RETURN2, K(Enter), K(CtrlJ)},
      {SDLK_KP_ENTER, K(Enter), K(CtrlJ)},
      {SDLK_BACKSPACE, K(Backspace), K(Backspace)},
      {SDLK_ESCAPE, K(Escape), K(Escape)},
      {SDLK_TAB, K(Tab), std::nullopt},
      {SDLK_LEFT, K(Left), K(CtrlLeft)},
      {SDLK_RIGHT, K(Right), K(CtrlRight)},
      {SDLK_HOME, K(Home), K(CtrlHome)},
      {SDLK_END, K(End), K(CtrlEnd)},
      {SDLK_PAGEUP, K(PageUp), K(CtrlPageUp)},
      {SDLK_PAGEDOWN, K(PageDown), K(CtrlPageDown)},
      {SDLK_UP, K(Up), std::nullopt},
      {SDLK_DOWN, K(Down), std::nullopt},
      {SDLK_INSERT, K(Insert), std::nullopt},
      {SDLK_DELETE, K(Delete), std::nullopt},
      {SDLK_PAUSE, std::nullopt, K(Break)},  // Ctrl-Break
      {SDLK_PRINTSCREEN, std::nullopt, K(CtrlPrintScreen)},
      {SDLK_LEFTBRACKET, std::nullopt, KeyFromByte(27)},
      {SDLK_BACKSLASH, std::nullopt, KeyFromByte(28)},
      {SDLK_RIGHTBRACKET, std::nullopt, KeyFromByte(29)},
      {SDLK_2, std::nullopt, K(Ctrl2)},
      {SDLK_AT, std::nullopt, K(Ctrl2)},
      {SDLK_6, std::nullopt, KeyFromByte(30)},
      {SDLK_CARET, std::nullopt, KeyFromByte(30)},
      {SDLK_MINUS, std::nullopt, KeyFromByte(31)},
      {SDLK_UNDERSCORE, std::nullopt, KeyFromByte(31)},
      {SDLK_SPACE, std::nullopt, C(' ')},
  };
  const SDL_Keycode function_keys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                       SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
  for (std::uint8_t number = 1; number <= 12; ++number) {
    keys.push_back({function_keys[number - 1], K(Function, number), K(ModifiedFunction, number)});
  }
  return keys;
}

std::optional<Key> Pressed(SDL_Keycode sym, Uint16 mod) {
  SDL_Keysym keysym{};
  keysym.sym = sym;
  keysym.mod = mod;
  return KeyFromKeyDown(keysym);
}

// Each row of the window's keymap is the PC key the editor's table describes, and a press of it
// gives the row's keys: alone, with either Ctrl, and with the modifiers that do not count.
TEST(WindowKeymap, EveryRowIsAPcKeyAndItsPressesGiveTheRowsKeys) {
  using enum KeyKind;
  const std::vector<PcKey> pc_keys = PcKeys();
  const auto rows = WindowKeyRows();
  EXPECT_EQ(rows.size(), pc_keys.size()) << "every key of its own has a row";
  auto key_or_nothing = [](Key key) -> std::optional<Key> {
    if (key.kind == Other) return std::nullopt;
    return key;
  };
  for (const KeyRow<SDL_Keycode>& row : rows) {
    const std::string name = SDL_GetKeyName(row.code);
    const auto pc = std::find_if(pc_keys.begin(), pc_keys.end(),
                                 [&row](const PcKey& key) { return key.sym == row.code; });
    ASSERT_NE(pc, pc_keys.end()) << name << " is no key of the editor's table";
    EXPECT_EQ(key_or_nothing(row.plain), pc->alone) << name;
    EXPECT_EQ(key_or_nothing(row.with_ctrl), pc->with_ctrl) << name;

    const bool function = row.plain.kind == Function;
    EXPECT_EQ(Pressed(row.code, KMOD_NONE), pc->alone) << name;
    EXPECT_EQ(Pressed(row.code, KMOD_LCTRL), pc->with_ctrl) << name << " with Left Ctrl";
    EXPECT_EQ(Pressed(row.code, KMOD_RCTRL), pc->with_ctrl) << name << " with Right Ctrl";
    EXPECT_EQ(Pressed(row.code, KMOD_NUM | KMOD_CAPS), pc->alone) << name << " with the locks";
    if (function) {
      // Any modifier makes a function key a modified one, AltGr too.
      EXPECT_EQ(Pressed(row.code, KMOD_LSHIFT), pc->with_ctrl) << name << " with Shift";
      EXPECT_EQ(Pressed(row.code, KMOD_LALT), pc->with_ctrl) << name << " with Alt";
      EXPECT_EQ(Pressed(row.code, KMOD_RALT), pc->with_ctrl) << name << " with AltGr";
    } else {
      // AltGr takes Ctrl's place, so AltGr characters can be typed. Alt goes with a digit or "-"
      // only.
      EXPECT_EQ(Pressed(row.code, KMOD_LCTRL | KMOD_RALT), pc->alone) << name << " with AltGr";
      const bool alt_character = (row.code >= '0' && row.code <= '9') || row.code == '-';
      const std::optional<Key> with_alt =
          alt_character ? std::optional<Key>(K(Alt, static_cast<std::uint8_t>(row.code)))
                        : std::nullopt;
      EXPECT_EQ(Pressed(row.code, KMOD_LALT), with_alt) << name << " with Alt";
      const std::optional<Key> shifted = row.code == SDLK_TAB ? K(ShiftTab) : pc->alone;
      EXPECT_EQ(Pressed(row.code, KMOD_LSHIFT), shifted) << name << " with Shift";
    }
  }
}

TEST_F(WindowKeysTest, PasteEntersClipboardCharactersWithoutControls) {
  ASSERT_EQ(SDL_SetClipboardText("ab\r\n\t\xC3\xA9\xE2\x82\xAC\xE2\x99\xAA\xE2\x99\x80"
                                 "c"),
            0)
      << SDL_GetError();
  const std::vector<Key> pasted = {C('a'), C('b'), C(130), C('c')};
  EXPECT_EQ(KeysOf({Down(SDLK_INSERT, KMOD_LSHIFT)}), pasted) << "Shift+Insert";
  EXPECT_EQ(KeysOf({Down(SDLK_v, KMOD_LCTRL | KMOD_LSHIFT), Text("V")}), pasted) << "Ctrl+Shift+V";
  // The middle button pastes the primary selection, as X programs do, not the clipboard: with
  // an empty selection it enters nothing. (The end-to-end test under Xvfb pastes a selection.)
  EXPECT_EQ(KeysOf({MiddleClick()}), std::vector<Key>{}) << "middle click";
}

// Ctrl+Shift+C puts the screen's text on the clipboard, as a terminal copies: the cells read as
// text without the cursor mark, trailing blanks removed, the 25 rows joined by line feeds. It is
// no break and no key.
TEST_F(WindowKeysTest, CtrlShiftCCopiesTheScreenAsText) {
  auto page = std::make_unique<Page>();
  auto put = [&page](int row, int column, std::uint8_t code) {
    testing::PaintGlyph(*page, row, column, code, 15);
  };
  put(1, 3, 'H');
  put(1, 4, 'i');
  put(25, 1, 130);
  for (int x = 8; x < 24; ++x) (*page)[(14 * 2 + 4) * kScreenWidth + x] = 14;  // a box line
  put(1, 5, 219);  // the cursor mark, a full block drawn over the blank after "Hi"
  const auto screen = kryvon::testing::PaintedScreen(*page);
  window_->Show(screen->View(CursorMark{true, 1, 5, false, 15}), WaitPoint::EntryStart);
  ASSERT_EQ(SDL_SetClipboardText(""), 0);
  EXPECT_EQ(KeysOf({Down(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT), Text("C")}), std::vector<Key>{});
  char* copied = SDL_GetClipboardText();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(std::string(copied), "  Hi\n\n \u2812\u2812" + std::string(22, '\n') + "\u00E9");
  SDL_free(copied);

  // The start-up text display copies as 25 empty rows; Ctrl+C alone stays the break.
  window_->ShowTextDisplay();
  KeysOf({Down(SDLK_c, KMOD_RCTRL | KMOD_RSHIFT)});
  copied = SDL_GetClipboardText();
  EXPECT_EQ(std::string(copied), std::string(24, '\n'));
  SDL_free(copied);
  EXPECT_EQ(KeysOf({Down(SDLK_c, KMOD_LCTRL)}), std::vector<Key>{K(KeyKind::Break)});
}

TEST_F(WindowKeysTest, AltEnterSwitchesFullScreenOnlyOnFirstPress) {
  SDL_Window* window = window_->sdl_window();
  const bool before = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  EXPECT_EQ(KeysOf({Down(SDLK_RETURN, KMOD_LALT), Repeat(SDLK_RETURN, KMOD_LALT)}),
            std::vector<Key>{});
  EXPECT_NE((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, before);
  KeysOf({Down(SDLK_RETURN, KMOD_LALT)});
  EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, before);
}

// Plain F11 switches full screen as well (the editor has no use for it); with a modifier it is
// the editor's key.
TEST_F(WindowKeysTest, F11SwitchesFullScreen) {
  SDL_Window* window = window_->sdl_window();
  const bool before = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  EXPECT_EQ(KeysOf({Down(SDLK_F11), Repeat(SDLK_F11)}), std::vector<Key>{});
  EXPECT_NE((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, before);
  EXPECT_EQ(KeysOf({Down(SDLK_F11, KMOD_LSHIFT)}),
            (std::vector<Key>{K(KeyKind::ModifiedFunction, 11)}));
  KeysOf({Down(SDLK_F11)});
  EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, before);
}

// Plain F1 shows the help card and still reaches the editor, which has no action for it; F1 again
// or Esc closes the card, and that Esc is no key. With a modifier F1 is the editor's key alone.
TEST_F(WindowKeysTest, F1ShowsTheHelpCardAndEscClosesIt) {
  if (window_->help_shown()) KeysOf({Down(SDLK_F1)});  // left open by an earlier case
  ASSERT_FALSE(window_->help_shown());
  EXPECT_EQ(KeysOf({Down(SDLK_F1), Repeat(SDLK_F1)}),
            (std::vector<Key>{K(KeyKind::Function, 1), K(KeyKind::Function, 1)}));
  EXPECT_TRUE(window_->help_shown()) << "a held F1 switches the card once";
  EXPECT_EQ(KeysOf({Down(SDLK_F1, KMOD_LSHIFT)}),
            (std::vector<Key>{K(KeyKind::ModifiedFunction, 1)}));
  EXPECT_TRUE(window_->help_shown());
  EXPECT_EQ(KeysOf({Down(SDLK_ESCAPE)}), std::vector<Key>{});
  EXPECT_FALSE(window_->help_shown());
  EXPECT_EQ(KeysOf({Down(SDLK_ESCAPE)}), std::vector<Key>{K(KeyKind::Escape)});
  KeysOf({Down(SDLK_F1)});
  EXPECT_TRUE(window_->help_shown());
  EXPECT_EQ(KeysOf({Down(SDLK_F1)}), std::vector<Key>{K(KeyKind::Function, 1)});
  EXPECT_FALSE(window_->help_shown());
}

TEST_F(WindowKeysTest, KeyWaitingOnlyWithKeysQueued) {
  EXPECT_FALSE(keys_->KeyWaiting());
  Push(Down(SDLK_LSHIFT, KMOD_LSHIFT));
  EXPECT_FALSE(keys_->KeyWaiting()) << "a modifier press is no key";
  Push(Text("z"));
  EXPECT_TRUE(keys_->KeyWaiting());
  EXPECT_EQ(keys_->ReadKey(), C('z'));
  Push(Up(SDLK_LSHIFT));
  EXPECT_FALSE(keys_->KeyWaiting());
}

TEST_F(WindowKeysTest, SigintIsBreakAtTheNextRead) {
  signals::Install();
  std::raise(SIGINT);
  SignalKeys keys(*keys_);
  EXPECT_EQ(keys.ReadKey(), K(KeyKind::Break));
}

// Closing is for good: every later read is Quit, and keys typed before it are dropped; it runs on
// a window of its own.
TEST(WindowClose, ClosingTheWindowIsQuit) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (Uint32 close_event : {Uint32{SDL_WINDOWEVENT}, Uint32{SDL_QUIT}}) {
    std::string error;
    auto window = WindowDisplay::Open(error);
    ASSERT_NE(window, nullptr) << error;
    WindowKeys keys(*window);
    Push(Text("a"));
    SDL_Event event{};
    event.type = close_event;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(window->sdl_window());
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(keys.ReadKey(), K(KeyKind::Quit));
    EXPECT_TRUE(window->CloseRequested());
    EXPECT_FALSE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), K(KeyKind::Quit));
  }
}

TEST(WindowClose, WindowEventsWithoutKeysStillSeeTheClose) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto window = WindowDisplay::Open(error);
  ASSERT_NE(window, nullptr) << error;
  Push(Text("a"));
  Push(Down(SDLK_RETURN));
  window->PumpEvents();
  {
    WindowKeys keys(*window);
    EXPECT_FALSE(keys.KeyWaiting()) << "key presses are dropped while keys come from elsewhere";
  }
  EXPECT_FALSE(window->CloseRequested());
  SDL_Event event{};
  event.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  window->PumpEvents();
  EXPECT_TRUE(window->CloseRequested());
}

// The bell never stands in the way: with an audio device it queues a tone, without one it is
// silent, and keys go on arriving either way.
TEST(WindowBell, SoundsOrStaysSilentWithoutDisturbingKeys) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (const char* driver : {"dummy", "no-such-audio-driver"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    std::string error;
    auto window = WindowDisplay::Open(error);
    ASSERT_NE(window, nullptr) << error;
    WindowKeys keys(*window);
    window->Bell();
    window->Bell();
    Push(Text("q"));
    EXPECT_TRUE(keys.KeyWaiting()) << driver;
    EXPECT_EQ(keys.ReadKey(), C('q')) << driver;
  }
}

}  // namespace
}  // namespace kryvon
