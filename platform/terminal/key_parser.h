// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends into the editor's keys: UTF-8 text, control bytes and the
// escape sequences of xterm, the Linux console, tmux and screen. Pure: the caller reads the
// terminal and decides when a lone Esc has waited long enough.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "console/key.h"

namespace kryvon {

// The terminal's keymap: the keys that escape sequences name by one of their parts, a row each
// (console/key.h's KeyRow; the Ctrl column is what xterm's modifier parameter 5 gives).
struct TerminalKeymap {
  std::span<const KeyRow<char>> letters;  // the final letter: "ESC [ A", "ESC [ 1;5A", "ESC O A"
  std::span<const KeyRow<int>> tildes;    // the number: "ESC [ 3 ~", "ESC [ 3;5~"
  std::span<const KeyRow<char>> linux_console;  // the letter of "ESC [ [ A"; no modifiers
  std::span<const KeyRow<char>> keypad;         // the letter of "ESC O p"; modifiers ignored
};
TerminalKeymap TerminalKeyRows();

class TerminalKeyParser {
 public:
  // Decodes as much as the bytes allow; an unfinished sequence waits for the next Feed.
  void Feed(std::string_view bytes);
  // Bytes of an unfinished sequence are held (for a lone Esc: wait briefly, then Flush).
  bool Pending() const { return !held_.empty(); }
  // No more bytes came in time: a held lone Esc is Esc, Esc and a letter without its sequence is
  // Alt with that letter, anything else held is dropped.
  void Flush();

  bool HasKey() const { return !keys_.empty(); }
  const Key& NextKey() const { return keys_.front(); }  // HasKey() must be true
  Key TakeKey();                                        // the oldest decoded key
  // Some decoded key, not yet taken, is of `kind`.
  bool Holds(KeyKind kind) const;

  // Between the start and the end marks of a bracketed paste: more of it is on its way.
  bool InPaste() const { return in_paste_; }
  // A paste whose end mark never came (the terminal went quiet, or a break): keys count again.
  void EndPaste() { in_paste_ = false; }

 private:
  // Each decodes one key or sequence from the start of `bytes` and returns the bytes it used, or
  // 0 when `bytes` holds only the beginning of something.
  std::size_t DecodeOne(std::string_view bytes);
  std::size_t DecodeEscape(std::string_view bytes);
  std::size_t DecodeCsi(std::string_view bytes);
  std::size_t DecodeSs3(std::string_view bytes);
  std::size_t DecodeUtf8(std::string_view bytes);
  void Emit(Key key);

  std::string held_;
  std::deque<Key> keys_;
  bool in_paste_ = false;
};

}  // namespace kryvon
