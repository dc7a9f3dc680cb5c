// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/key_parser.h"
#include "tests/support/key_print.h"

namespace kryvon {
namespace {

// Feeds raw terminal byte strings to the key parser and compares the keys that come out with
// tables written by hand. Most tests go through one path: a fresh parser takes the bytes, a flush
// settles whatever is unfinished, and the queue is drained in order. The tests about split reads,
// the Esc timeout and paste drive a parser step by step instead, because there the moment of each
// feed, flush or drain matters. A shared table of documented sequences is checked twice, once
// against the parser and once against the rows of the parser's own keymap.
Key K(KeyKind kind, int code = 0) {
  return Key::Of(kind, static_cast<std::uint8_t>(code));
}
// Codes above 127 are code page 437 bytes, so C(130) is what the UTF-8 pair c3 a9 must become.
Key C(int code) {
  return Key::Char(static_cast<std::uint8_t>(code));
}

// Empties the parser's queue in arrival order. Bytes that are still undecided give no key here, so
// a test can drain in the middle of a sequence and go on feeding the same parser.
std::vector<Key> Take(TerminalKeyParser& parser) {
  std::vector<Key> keys;
  while (parser.HasKey()) keys.push_back(parser.TakeKey());
  return keys;
}

// Every feed in one go, then the lone-Esc timeout.
std::vector<Key> Decode(const std::vector<std::string>& feeds) {
  // A new parser for each call, so an unfinished sequence or a paste left open in one case cannot
  // change the next.
  TerminalKeyParser parser;
  for (const std::string& bytes : feeds) parser.Feed(bytes);
  // Without the flush a trailing Esc would stay pending and the case "lone esc" would give no keys
  // at all.
  parser.Flush();
  return Take(parser);
}

// One row of a table test: the bytes are fed, and the keys must match in number, order and code.
struct Case {
  const char* name;
  // A std::string rather than a char pointer, so that it can hold the zero byte of the "ctrl-2"
  // case, which is built with an explicit length for the same reason.
  std::string bytes;
  std::vector<Key> keys;
};

TEST(TerminalKeyParserTest, ByteSequencesGiveTheirKeys) {
  using enum KeyKind;
  // Some literals are split in two because a hex escape takes every hex digit after it: Esc
  // followed by 7 in one literal would read as the single escape \x1b7. The error cases also fix
  // where parsing resumes: in "\x1b[1\r" the broken sequence gives one Other and the \r still
  // gives Enter, and a UTF-8 lead byte followed by "a" loses the lead byte but keeps the "a".
  const std::vector<Case> cases = {
      {"printable", "1 a~", {C('1'), C(' '), C('a'), C('~')}},
      {"enter and backspaces", "\r\b\x7f", {K(Enter), K(Backspace), K(Backspace)}},
      {"tab, ctrl-j, ctrl-c", "\t\n\x03", {K(Tab), K(CtrlJ), K(Break)}},
      {"ctrl letters",
       "\x01\x02\x05\x06\x07\x0b\x0c\x0e\x12\x14\x15",
       {C(1), K(CtrlLeft), K(CtrlEnd), K(CtrlRight), K(CtrlG), K(Home), K(CtrlL), K(End), K(Insert),
        K(CtrlT), K(Escape)}},
      {"ctrl symbols", "\x1c\x1d\x1e\x1f", {K(Right), K(Left), K(CtrlCaret), K(CtrlUnderscore)}},
      {"ctrl-2", std::string(1, '\0'), {K(Ctrl2)}},
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {K(Up), K(Down), K(Right), K(Left)}},
      {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {K(Up), K(Down), K(Right), K(Left)}},
      {"home and end",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {K(Home), K(End), K(Home), K(End), K(Home), K(End), K(Home), K(End)}},
      {"editing block",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {K(Insert), K(Delete), K(PageUp), K(PageDown)}},
      {"F1-F4 SS3",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {K(Function, 1), K(Function, 2), K(Function, 3), K(Function, 4)}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {K(Function, 5), K(Function, 6), K(Function, 7), K(Function, 8), K(Function, 9),
        K(Function, 10), K(Function, 11), K(Function, 12)}},
      {"F1-F5 rxvt and screen",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {K(Function, 1), K(Function, 2), K(Function, 3), K(Function, 4)}},
      {"F1-F5 Linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {K(Function, 1), K(Function, 2), K(Function, 3), K(Function, 4), K(Function, 5)}},
      {"modified F keys",
       "\x1b[1;2P\x1b[1;5S\x1b[15;3~\x1b[24;5~\x1bO2R",
       {K(ModifiedFunction, 1), K(ModifiedFunction, 4), K(ModifiedFunction, 5),
        K(ModifiedFunction, 12), K(ModifiedFunction, 3)}},
      {"Linux console shifted F keys",
       "\x1b[25~\x1b[34~",
       {K(ModifiedFunction, 3), K(ModifiedFunction, 10)}},
      {"ctrl with the editing keys",
       "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
       {K(CtrlLeft), K(CtrlRight), K(CtrlHome), K(CtrlEnd), K(CtrlPageUp), K(CtrlPageDown)}},
      {"rxvt ctrl forms",
       "\x1bOd\x1bOc\x1b[7^\x1b[8^",
       {K(CtrlLeft), K(CtrlRight), K(CtrlHome), K(CtrlEnd)}},
      {"shift leaves arrows alone", "\x1b[1;2D\x1b[1;2A\x1b[d", {K(Left), K(Up), K(Left)}},
      {"alt and ctrl-alt with editing keys", "\x1b[1;3D\x1b[3;7~", {K(Other), K(Other)}},
      {"shift-tab", "\x1b[Z", {K(ShiftTab)}},
      {"alt with letters, digits, - and =",
       "\x1bx\x1bQ\x1b"
       "7\x1b-\x1b=",
       {K(Alt, 'x'), K(Alt, 'Q'), K(Alt, '7'), K(Alt, '-'), K(Alt, '=')}},
      {"alt with another character", "\x1b!a", {K(Other), C('a')}},
      {"esc esc", "\x1b\x1b", {K(Escape), K(Escape)}},
      {"esc then enter", "\x1b\r", {K(Escape), K(Enter)}},
      {"lone esc", "\x1b", {K(Escape)}},
      {"unknown sequences swallowed whole",
       "\x1b[99~\x1b[?1;2c\x1b[3 q\x1b[1;2;3X1",
       {K(Other), K(Other), K(Other), K(Other), C('1')}},
      {"sequence broken by a control byte", "\x1b[1\r", {K(Other), K(Enter)}},
      {"utf-8 to code page 437",
       "\xc3\xa9\xc3\xbc\xe2\x94\x80\xc2\xa3",
       {C(130), C(129), C(196), C(156)}},
      {"characters without a byte ignored",
       "\xe2\x82\xac"
       "a"
       "\xf0\x9f\x98\x80"
       "b",
       {C('a'), C('b')}},
      {"control pictures ignored", "\xe2\x99\xaa\xe2\x86\x92", {}},
      {"broken utf-8 dropped",
       "\xc3"
       "a"
       "\xa9"
       "b"
       "\xff",
       {C('a'), C('b')}},
      {"keypad in application mode",
       "\x1bOM\x1bOp\x1bOy\x1bOk",
       {K(Enter), C('0'), C('9'), C('+')}},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_EQ(Decode({c.bytes}), c.keys) << c.name;
  }
}

// What the terminals' documentation (xterm's control sequences, the Linux console's and rxvt's
// key tables) says a key sends, alone and with Ctrl (xterm's modifier 5; empty: no Ctrl form is
// documented), and the editor's key for each.
struct DocumentedKey {
  std::string alone;
  std::string with_ctrl;
  Key key;
  // Left as a default Key when with_ctrl is empty. Both tests that read the table check with_ctrl
  // first, so that default is never compared.
  Key ctrl_key;
};

// Written out by hand and not built from TerminalKeyRows, since the keymap test uses it as an
// independent check on those rows. A sequence added here needs a keymap row as well, or the size
// comparison in that test fails.
std::vector<DocumentedKey> DocumentedKeys() {
  using enum KeyKind;
  // Keep each "alone" string unique: the keymap test looks rows up by it and takes the first
  // match.
  return {
      {"\x1b[A", "\x1b[1;5A", K(Up), K(Other)},
      {"\x1b[B", "\x1b[1;5B", K(Down), K(Other)},
      {"\x1b[C", "\x1b[1;5C", K(Right), K(CtrlRight)},
      {"\x1b[D", "\x1b[1;5D", K(Left), K(CtrlLeft)},
      {"\x1b[H", "\x1b[1;5H", K(Home), K(CtrlHome)},
      {"\x1b[F", "\x1b[1;5F", K(End), K(CtrlEnd)},
      {"\x1b[P", "\x1b[1;5P", K(Function, 1), K(ModifiedFunction, 1)},
      {"\x1b[Q", "\x1b[1;5Q", K(Function, 2), K(ModifiedFunction, 2)},
      {"\x1b[R", "\x1b[1;5R", K(Function, 3), K(ModifiedFunction, 3)},
      {"\x1b[S", "\x1b[1;5S", K(Function, 4), K(ModifiedFunction, 4)},
      // Application cursor mode; old xterms put the modifier alone after the O.
      {"\x1bOA", "\x1bO5A", K(Up), K(Other)},
      {"\x1bOB", "\x1bO5B", K(Down), K(Other)},
      {"\x1bOC", "\x1bO5C", K(Right), K(CtrlRight)},
      {"\x1bOD", "\x1bO5D", K(Left), K(CtrlLeft)},
      {"\x1bOH", "\x1bO5H", K(Home), K(CtrlHome)},
      {"\x1bOF", "\x1bO5F", K(End), K(CtrlEnd)},
      {"\x1bOP", "\x1bO5P", K(Function, 1), K(ModifiedFunction, 1)},
      {"\x1bOQ", "\x1bO5Q", K(Function, 2), K(ModifiedFunction, 2)},
      {"\x1bOR", "\x1bO5R", K(Function, 3), K(ModifiedFunction, 3)},
      {"\x1bOS", "\x1bO5S", K(Function, 4), K(ModifiedFunction, 4)},
      // The editing block; 1, 4 (the Linux console, screen) and 7, 8 (rxvt) are Home and End.
      {"\x1b[1~", "\x1b[1;5~", K(Home), K(CtrlHome)},
      {"\x1b[2~", "\x1b[2;5~", K(Insert), K(Other)},
      {"\x1b[3~", "\x1b[3;5~", K(Delete), K(Other)},
      {"\x1b[4~", "\x1b[4;5~", K(End), K(CtrlEnd)},
      {"\x1b[5~", "\x1b[5;5~", K(PageUp), K(CtrlPageUp)},
      {"\x1b[6~", "\x1b[6;5~", K(PageDown), K(CtrlPageDown)},
      {"\x1b[7~", "\x1b[7^", K(Home), K(CtrlHome)},
      {"\x1b[8~", "\x1b[8^", K(End), K(CtrlEnd)},
      // F1..F5 of rxvt and screen, F5..F12 of xterm.
      {"\x1b[11~", "\x1b[11^", K(Function, 1), K(ModifiedFunction, 1)},
      {"\x1b[12~", "\x1b[12^", K(Function, 2), K(ModifiedFunction, 2)},
      {"\x1b[13~", "\x1b[13^", K(Function, 3), K(ModifiedFunction, 3)},
      {"\x1b[14~", "\x1b[14^", K(Function, 4), K(ModifiedFunction, 4)},
      {"\x1b[15~", "\x1b[15;5~", K(Function, 5), K(ModifiedFunction, 5)},
      {"\x1b[17~", "\x1b[17;5~", K(Function, 6), K(ModifiedFunction, 6)},
      {"\x1b[18~", "\x1b[18;5~", K(Function, 7), K(ModifiedFunction, 7)},
      {"\x1b[19~", "\x1b[19;5~", K(Function, 8), K(ModifiedFunction, 8)},
      {"\x1b[20~", "\x1b[20;5~", K(Function, 9), K(ModifiedFunction, 9)},
      {"\x1b[21~", "\x1b[21;5~", K(Function, 10), K(ModifiedFunction, 10)},
      {"\x1b[23~", "\x1b[23;5~", K(Function, 11), K(ModifiedFunction, 11)},
      {"\x1b[24~", "\x1b[24;5~", K(Function, 12), K(ModifiedFunction, 12)},
      // Shift with F3..F10 on the Linux console (its F13..F20) and rxvt.
      {"\x1b[25~", "\x1b[25^", K(ModifiedFunction, 3), K(ModifiedFunction, 3)},
      {"\x1b[26~", "\x1b[26^", K(ModifiedFunction, 4), K(ModifiedFunction, 4)},
      {"\x1b[28~", "\x1b[28^", K(ModifiedFunction, 5), K(ModifiedFunction, 5)},
      {"\x1b[29~", "\x1b[29^", K(ModifiedFunction, 6), K(ModifiedFunction, 6)},
      {"\x1b[31~", "\x1b[31^", K(ModifiedFunction, 7), K(ModifiedFunction, 7)},
      {"\x1b[32~", "\x1b[32^", K(ModifiedFunction, 8), K(ModifiedFunction, 8)},
      {"\x1b[33~", "\x1b[33^", K(ModifiedFunction, 9), K(ModifiedFunction, 9)},
      {"\x1b[34~", "\x1b[34^", K(ModifiedFunction, 10), K(ModifiedFunction, 10)},
      // The Linux console's F1..F5.
      {"\x1b[[A", "", K(Function, 1), {}},
      {"\x1b[[B", "", K(Function, 2), {}},
      {"\x1b[[C", "", K(Function, 3), {}},
      {"\x1b[[D", "", K(Function, 4), {}},
      {"\x1b[[E", "", K(Function, 5), {}},
      // The keypad in application mode: Enter, "=", "*", "+", ",", "-", ".", "/" and 0..9.
      {"\x1bOM", "", K(Enter), {}},
      {"\x1bOX", "", C('='), {}},
      {"\x1bOj", "", C('*'), {}},
      {"\x1bOk", "", C('+'), {}},
      {"\x1bOl", "", C(','), {}},
      {"\x1bOm", "", C('-'), {}},
      {"\x1bOn", "", C('.'), {}},
      {"\x1bOo", "", C('/'), {}},
      {"\x1bOp", "", C('0'), {}},
      {"\x1bOq", "", C('1'), {}},
      {"\x1bOr", "", C('2'), {}},
      {"\x1bOs", "", C('3'), {}},
      {"\x1bOt", "", C('4'), {}},
      {"\x1bOu", "", C('5'), {}},
      {"\x1bOv", "", C('6'), {}},
      {"\x1bOw", "", C('7'), {}},
      {"\x1bOx", "", C('8'), {}},
      {"\x1bOy", "", C('9'), {}},
  };
}

TEST(TerminalKeyParserTest, DocumentedKeysGiveTheirKeys) {
  for (const DocumentedKey& documented : DocumentedKeys()) {
    // Prints the Esc byte as a readable escape instead of sending it raw to the terminal that
    // shows the failure.
    const std::string shown = ::testing::PrintToString(documented.alone);
    EXPECT_EQ(Decode({documented.alone}), std::vector<Key>{documented.key}) << shown;
    if (documented.with_ctrl.empty()) continue;
    // The message carries the plain sequence here too, so a failure with Ctrl is found in the
    // table by its "alone" column.
    EXPECT_EQ(Decode({documented.with_ctrl}), std::vector<Key>{documented.ctrl_key}) << shown;
  }
}

// rxvt names the modifiers by the final: "^" Ctrl, "@" Ctrl and Shift after the "~" number; small
// letters are the arrows with Shift after "[", with Ctrl after "O".
TEST(TerminalKeyParserTest, RxvtModifiedFormsGiveTheirKeys) {
  using enum KeyKind;
  // The number or letter picks the key and the final picks the modifier: 24 with "^" is F12 with
  // Ctrl, so ModifiedFunction 12. A key without a Ctrl form, such as Insert (2), gives Other. An
  // unknown number or letter also gives exactly one Other, with no stray characters after it.
  const std::vector<Case> cases = {
      {"ctrl", "\x1b[5^\x1b[2^\x1b[24^", {K(CtrlPageUp), K(Other), K(ModifiedFunction, 12)}},
      {"ctrl and shift", "\x1b[6@\x1b[8@\x1b[3@", {K(CtrlPageDown), K(CtrlEnd), K(Other)}},
      {"shift arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {K(Up), K(Down), K(Right), K(Left)}},
      {"ctrl arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {K(Other), K(Other), K(CtrlRight), K(CtrlLeft)}},
      {"no such key", "\x1b[99^\x1b[e", {K(Other), K(Other)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode({c.bytes}), c.keys) << c.name;
  }
}

// Each row of the terminal's keymap: its sequences, alone and with each modifier, give the row's
// keys, and its key is the one the documentation gives for those bytes.
TEST(TerminalKeyParserTest, EveryKeymapRowIsDocumentedAndReached) {
  using enum KeyKind;
  const std::vector<DocumentedKey> documented = DocumentedKeys();
  // One byte form of a keymap row together with the keys that row promises. An empty
  // modified_prefix marks a form that has no place for a modifier.
  struct Sequence {
    std::string alone;
    std::string modified_prefix;  // the sequence with xterm's modifier m is prefix, m, suffix
    std::string modified_suffix;
    Key plain;
    Key with_ctrl;
    bool keypad = false;  // takes no modifiers
  };
  std::vector<Sequence> sequences;
  const TerminalKeymap keymap = TerminalKeyRows();
  for (const KeyRow<char>& row : keymap.letters) {
    // Made a string first, because adding a char to a string literal would move the pointer
    // instead of appending.
    const std::string letter(1, row.code);
    // After "[" the modifier is the second parameter, so a 1 must stand before it: row D with
    // modifier 5 is "\x1b[1;5D".
    sequences.push_back({"\x1b[" + letter, "\x1b[1;", letter, row.plain, row.with_ctrl});
    // After "O" the modifier stands alone, so the same row gives "\x1bO5D". Each letter row
    // therefore adds two sequences.
    sequences.push_back({"\x1bO" + letter, "\x1bO", letter, row.plain, row.with_ctrl});
  }
  for (const KeyRow<int>& row : keymap.tildes) {
    // Row 24 gives "\x1b[24~" alone and "\x1b[24;5~" with modifier 5.
    const std::string number = std::to_string(row.code);
    sequences.push_back(
        {"\x1b[" + number + "~", "\x1b[" + number + ";", "~", row.plain, row.with_ctrl});
  }
  for (const KeyRow<char>& row : keymap.linux_console) {
    // The empty prefix and suffix make the loop below stop after the unmodified check.
    sequences.push_back({"\x1b[[" + std::string(1, row.code), "", "", row.plain, row.with_ctrl});
  }
  for (const KeyRow<char>& row : keymap.keypad) {
    const std::string letter(1, row.code);
    // The documentation table has no Ctrl form for the keypad, so with_ctrl of these rows is
    // compared only with what the parser returns for modifier 5.
    sequences.push_back({"\x1bO" + letter, "\x1bO", letter, row.plain, row.with_ctrl, true});
  }
  // The loop below only looks from keymap to documentation. Equal sizes, with no sequence repeated
  // on either side, make the match hold in the other direction too.
  EXPECT_EQ(sequences.size(), documented.size()) << "every documented key has a row";
  for (const Sequence& sequence : sequences) {
    const std::string shown = ::testing::PrintToString(sequence.alone);
    const auto doc = std::find_if(documented.begin(), documented.end(),
                                  [&](const auto& d) { return d.alone == sequence.alone; });
    // ASSERT and not EXPECT, because the next lines dereference doc and must not do so at the end
    // of the table.
    ASSERT_NE(doc, documented.end()) << shown << " is in no terminal's documentation";
    EXPECT_EQ(sequence.plain, doc->key) << shown;
    if (!doc->with_ctrl.empty()) {
      // Compares keys, not bytes: the documented Ctrl form may differ from the one built above.
      // Row 7 is documented as "\x1b[7^" but is tried below as "\x1b[7;5~", and both must mean
      // CtrlHome.
      EXPECT_EQ(sequence.with_ctrl, doc->ctrl_key) << shown;
    }

    EXPECT_EQ(Decode({sequence.alone}), std::vector<Key>{sequence.plain}) << shown;
    if (sequence.modified_prefix.empty()) continue;  // no modifiers in this form
    // Builds the modified form from xterm's numbers, 2 for Shift, 3 for Alt and 5 for Ctrl, and
    // decodes it with a parser of its own.
    auto with = [&sequence](int modifier) {
      return Decode(
          {sequence.modified_prefix + std::to_string(modifier) + sequence.modified_suffix});
    };
    EXPECT_EQ(with(5), std::vector<Key>{sequence.with_ctrl}) << shown << " with Ctrl";
    // Shift leaves an editing key alone; Alt makes it a code the editor does not know. Any
    // modifier makes a function key a modified one; the keypad ignores them all.
    const KeyKind kind = sequence.plain.kind;
    // Rows such as 25 are ModifiedFunction even without a modifier, so they count as function keys
    // here and must stay the same key when one is added.
    const bool function = kind == Function || kind == ModifiedFunction;
    // Keeps the key's number: row 15 is Function 5, so with Shift or Alt it must be
    // ModifiedFunction 5. For other keys the value is not used.
    const Key modified_function = K(ModifiedFunction, sequence.plain.code);
    EXPECT_EQ(with(2), std::vector<Key>{function ? modified_function : sequence.plain})
        << shown << " with Shift";
    // Left with Alt is expected to be Other, F5 with Alt ModifiedFunction 5, and the keypad's
    // Enter still Enter.
    EXPECT_EQ(with(3), std::vector<Key>{function          ? modified_function
                                        : sequence.keypad ? sequence.plain
                                                          : K(Other)})
        << shown << " with Alt";
  }
}

TEST(TerminalKeyParserTest, SequencesSplitAcrossReadsGiveTheSameKeys) {
  using enum KeyKind;
  const std::vector<Case> cases = {
      {"csi", "a\x1b[1;5Db", {C('a'), K(CtrlLeft), C('b')}},
      {"ss3", "\x1bOP", {K(Function, 1)}},
      {"tilde", "\x1b[24;2~", {K(ModifiedFunction, 12)}},
      {"linux console", "\x1b[[E", {K(Function, 5)}},
      {"utf-8", "\xe2\x94\x80\xc3\xa9", {C(196), C(130)}},
      {"alt",
       "x\x1b"
       "y",
       {C('x'), K(Alt, 'y')}},
  };
  for (const Case& c : cases) {
    // Tries every cut that leaves bytes on both sides: "\x1bOP" has three bytes and is cut after
    // the first and after the second.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      // There is no flush in this loop. One between the two halves would stand for the timeout and
      // turn a cut after Esc into an Escape key.
      TerminalKeyParser parser;
      parser.Feed(c.bytes.substr(0, cut));
      // Draining here makes a key given too early show up in the result: with "\x1bOP" cut after
      // Esc, an Escape at this point would fail the comparison.
      std::vector<Key> keys = Take(parser);  // what a reader sees before the rest arrives
      parser.Feed(c.bytes.substr(cut));
      for (Key key : Take(parser)) keys.push_back(key);
      // A complete sequence must leave nothing waiting, or a reader would go on to wait for a
      // timeout with no bytes left to settle.
      EXPECT_FALSE(parser.Pending()) << c.name << " cut at " << cut;
      EXPECT_EQ(keys, c.keys) << c.name << " cut at " << cut;
    }
  }
}

TEST(TerminalKeyParserTest, LoneEscWaitsForTheTimeout) {
  TerminalKeyParser parser;
  // The "a" must be available at once, although the Esc behind it is still undecided.
  parser.Feed("a\x1b");
  EXPECT_EQ(Take(parser), std::vector<Key>{C('a')});
  EXPECT_TRUE(parser.Pending());
  // Stands for the timeout: the pending Esc becomes a key, and the parser is ready for new input.
  parser.Flush();
  EXPECT_FALSE(parser.Pending());
  EXPECT_EQ(Take(parser), std::vector<Key>{K(KeyKind::Escape)});
  // A letter that follows later is a letter of its own.
  parser.Feed("b");
  // Without the flush before it, the same "b" would have completed Alt-b.
  EXPECT_EQ(Take(parser), std::vector<Key>{C('b')});

  // Unfinished sequences at the timeout: Esc O is Alt-O, the rest is swallowed.
  EXPECT_EQ(Decode({"\x1bO"}), (std::vector<Key>{K(KeyKind::Alt, 'O')}));
  // The whole unfinished sequence counts as one unknown key, and its "1;5" must not come out as
  // characters.
  EXPECT_EQ(Decode({"\x1b[1;5"}), std::vector<Key>{K(KeyKind::Other)});
  // Two of three UTF-8 bytes give nothing, not even Other.
  EXPECT_EQ(Decode({"\xe2\x94"}), std::vector<Key>{});
}

TEST(TerminalKeyParserTest, BracketedPasteIsCharactersOnly) {
  TerminalKeyParser parser;
  // "\x1b[200~" opens the paste. The "12" after it is kept, while \r, \n and tab give no keys, so
  // pasted line ends do not act as Enter.
  parser.Feed("\x1b[200~12\r\n\t");
  EXPECT_TRUE(parser.InPaste());
  // Inside the paste the arrow sequence gives nothing and the "x" is swallowed with its Esc, which
  // leaves 130 and "3". The feed ends within the closing sequence, so the paste must still be open
  // afterwards.
  parser.Feed(
      "\xc3\xa9\x1b[A\x1b"
      "x3\x1b[2");
  EXPECT_TRUE(parser.InPaste());
  // Completes "\x1b[201~" across two feeds. The \r after it is ordinary input again and gives
  // Enter.
  parser.Feed("01~\r");
  EXPECT_FALSE(parser.InPaste());
  // Nothing was drained before this point, so the list covers all three feeds. The parentheses
  // around the vector keep its commas from splitting the macro's arguments.
  EXPECT_EQ(Take(parser), (std::vector<Key>{C('1'), C('2'), C(130), C('3'), K(KeyKind::Enter)}));
}

}  // namespace
}  // namespace kryvon
