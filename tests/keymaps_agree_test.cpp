// SPDX-License-Identifier: MIT
// The three keymaps side by side: the same key of a PC keyboard is the same editor's key in the
// window, on the web page and in a terminal, and every key any of them gives has a name.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "platform/terminal/key_parser.h"
#include "platform/web/dom_keymap.h"
#include "platform/window/keymap.h"
#include "tests/support/key_print.h"

namespace kryvon {
namespace {

// A press that is no key reads as Other, as the terminal reports it.
Key OrOther(std::optional<Key> key) {
  return key.value_or(Key::Of(KeyKind::Other));
}

Key InWindow(SDL_Keycode sym, Uint16 mod) {
  SDL_Keysym keysym{};
  keysym.sym = sym;
  keysym.mod = mod;
  return OrOther(KeyFromKeyDown(keysym));
}

Key OnThePage(std::string_view name, int modifiers) {
  return OrOther(KeyFromDomKey(name, modifiers));
}

// The one key the terminal's bytes give (after the lone-Esc timeout), else Other.
Key InTheTerminal(const std::string& bytes) {
  TerminalKeyParser parser;
  parser.Feed(bytes);
  parser.Flush();
  if (!parser.HasKey()) return Key::Of(KeyKind::Other);
  const Key key = parser.TakeKey();
  return parser.HasKey() ? Key::Of(KeyKind::Other) : key;
}

// A key as each device names it: its SDL keycode, its KeyboardEvent.key, and what xterm sends for
// it alone and with Ctrl (empty: text, or the same byte as without Ctrl, which no device tells
// apart from the key alone).
struct PcKey {
  const char* name;
  SDL_Keycode sym;
  std::string_view dom;
  std::string terminal;
  std::string terminal_with_ctrl;
};

std::vector<PcKey> PcKeys() {
  std::vector<PcKey> keys = {
      {"Enter", SDLK_RETURN, "Enter", "\r", ""},
      {"Backspace", SDLK_BACKSPACE, "Backspace", "\x7f", "\b"},
      {"Esc", SDLK_ESCAPE, "Escape", "\x1b", ""},
      {"Tab", SDLK_TAB, "Tab", "\t", ""},
      {"Left", SDLK_LEFT, "ArrowLeft", "\x1b[D", "\x1b[1;5D"},
      {"Right", SDLK_RIGHT, "ArrowRight", "\x1b[C", "\x1b[1;5C"},
      {"Up", SDLK_UP, "ArrowUp", "\x1b[A", "\x1b[1;5A"},
      {"Down", SDLK_DOWN, "ArrowDown", "\x1b[B", "\x1b[1;5B"},
      {"Home", SDLK_HOME, "Home", "\x1b[H", "\x1b[1;5H"},
      {"End", SDLK_END, "End", "\x1b[F", "\x1b[1;5F"},
      {"PgUp", SDLK_PAGEUP, "PageUp", "\x1b[5~", "\x1b[5;5~"},
      {"PgDn", SDLK_PAGEDOWN, "PageDown", "\x1b[6~", "\x1b[6;5~"},
      {"Ins", SDLK_INSERT, "Insert", "\x1b[2~", "\x1b[2;5~"},
      {"Del", SDLK_DELETE, "Delete", "\x1b[3~", "\x1b[3;5~"},
      {"F1", SDLK_F1, "F1", "\x1bOP", "\x1b[1;5P"},
      {"F2", SDLK_F2, "F2", "\x1bOQ", "\x1b[1;5Q"},
      {"F3", SDLK_F3, "F3", "\x1bOR", "\x1b[1;5R"},
      {"F4", SDLK_F4, "F4", "\x1bOS", "\x1b[1;5S"},
      {"F5", SDLK_F5, "F5", "\x1b[15~", "\x1b[15;5~"},
      {"F6", SDLK_F6, "F6", "\x1b[17~", "\x1b[17;5~"},
      {"F7", SDLK_F7, "F7", "\x1b[18~", "\x1b[18;5~"},
      {"F8", SDLK_F8, "F8", "\x1b[19~", "\x1b[19;5~"},
      {"F9", SDLK_F9, "F9", "\x1b[20~", "\x1b[20;5~"},
      {"F10", SDLK_F10, "F10", "\x1b[21~", "\x1b[21;5~"},
      {"F11", SDLK_F11, "F11", "\x1b[23~", "\x1b[23;5~"},
      {"F12", SDLK_F12, "F12", "\x1b[24~", "\x1b[24;5~"},
      // The symbols type text alone; with Ctrl they are the control bytes a terminal sends.
      {"[", SDLK_LEFTBRACKET, "[", "", "\x1b"},
      {"\\", SDLK_BACKSLASH, "\\", "", "\x1c"},
      {"]", SDLK_RIGHTBRACKET, "]", "", "\x1d"},
      {"2", SDLK_2, "2", "", std::string(1, '\0')},
      {"6", SDLK_6, "6", "", "\x1e"},
      {"-", SDLK_MINUS, "-", "", "\x1f"},
      {"@", SDLK_AT, "@", "", std::string(1, '\0')},
      {"^", SDLK_CARET, "^", "", "\x1e"},
      {"_", SDLK_UNDERSCORE, "_", "", "\x1f"},
      // A terminal sends Ctrl+Space as Ctrl+2; the window and the page tell them apart.
      {"Space", SDLK_SPACE, " ", "", ""},
      {"Pause", SDLK_PAUSE, "Pause", "", ""},
      {"PrtSc", SDLK_PRINTSCREEN, "PrintScreen", "", ""},
  };
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    keys.push_back({"Ctrl letter", SDLK_a + static_cast<SDL_Keycode>(i), kLetters.substr(i, 1), "",
                    std::string(1, static_cast<char>(i + 1))});
  }
  return keys;
}

TEST(Keymaps, APcKeyIsTheSameKeyOnEveryDevice) {
  for (const PcKey& key : PcKeys()) {
    const std::string name = std::string(key.name) + " " + std::string(key.dom);
    const Key alone = InWindow(key.sym, KMOD_NONE);
    const Key with_ctrl = InWindow(key.sym, KMOD_LCTRL);
    EXPECT_EQ(OnThePage(key.dom, 0), alone) << name;
    EXPECT_EQ(OnThePage(key.dom, kDomCtrl), with_ctrl) << name << " with Ctrl";
    if (!key.terminal.empty()) {
      EXPECT_EQ(InTheTerminal(key.terminal), alone) << name;
    }
    if (!key.terminal_with_ctrl.empty()) {
      EXPECT_EQ(InTheTerminal(key.terminal_with_ctrl), with_ctrl) << name << " with Ctrl";
    }
  }
}

// Every row of the window's keymap has its twin on the page: the same keys alone and with Ctrl.
TEST(Keymaps, TheWindowAndThePageHaveTheSameRows) {
  std::set<std::string> page_only;
  for (const KeyRow<std::string_view>& row : DomKeyRows()) page_only.emplace(row.code);
  for (const PcKey& key : PcKeys()) {
    const KeyRow<SDL_Keycode>* window_row = FindKeyRow<SDL_Keycode>(WindowKeyRows(), key.sym);
    const KeyRow<std::string_view>* page_row = FindKeyRow<std::string_view>(DomKeyRows(), key.dom);
    ASSERT_EQ(window_row == nullptr, page_row == nullptr) << key.name;
    if (window_row == nullptr) continue;
    page_only.erase(std::string(key.dom));
    EXPECT_EQ(window_row->plain, page_row->plain) << key.name;
    EXPECT_EQ(window_row->with_ctrl, page_row->with_ctrl) << key.name;
  }
  // The name some systems give Ctrl+Break, a key of its own.
  EXPECT_EQ(page_only, std::set<std::string>{"Cancel"});
}

// Every key a device's rows give has its own name, and the name leads back to the kind.
TEST(Keymaps, EveryKindHasItsOwnName) {
  std::vector<Key> keys;
  const TerminalKeymap terminal = TerminalKeyRows();
  for (const auto& row : terminal.letters) keys.insert(keys.end(), {row.plain, row.with_ctrl});
  for (const auto& row : terminal.tildes) keys.insert(keys.end(), {row.plain, row.with_ctrl});
  for (const auto& row : terminal.linux_console)
    keys.insert(keys.end(), {row.plain, row.with_ctrl});
  for (const auto& row : terminal.keypad) keys.insert(keys.end(), {row.plain, row.with_ctrl});
  for (const auto& row : WindowKeyRows()) keys.insert(keys.end(), {row.plain, row.with_ctrl});
  for (const auto& row : DomKeyRows()) keys.insert(keys.end(), {row.plain, row.with_ctrl});
  constexpr int kKinds = static_cast<int>(KeyKind::Interrupted) + 1;
  std::set<std::string_view> names;
  for (int kind = 0; kind < kKinds; ++kind) names.insert(ToString(static_cast<KeyKind>(kind)));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kKinds)) << "no two kinds share a name";
  for (const Key& key : keys) {
    const std::string_view name = ToString(key.kind);
    int named = -1;
    for (int kind = 0; kind < kKinds; ++kind) {
      if (ToString(static_cast<KeyKind>(kind)) == name) named = kind;
    }
    EXPECT_EQ(named, static_cast<int>(key.kind)) << name;
  }
  EXPECT_EQ(ToString(KeyKind::CtrlPageDown), "CtrlPageDown");
  EXPECT_EQ(ToString(KeyKind::Character), "Character");
  EXPECT_EQ(ToString(KeyKind::Interrupted), "Interrupted");
}

}  // namespace
}  // namespace kryvon
