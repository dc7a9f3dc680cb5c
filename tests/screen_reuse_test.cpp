// SPDX-License-Identifier: MIT
// A page drawn by the same calls from a Clear as an earlier page is taken from that page: long
// random sessions of screens that come back, alike or a little changed, looked at when a screen is
// done and now and then halfway, give what drawing every call gives; and rows that the screen
// numbers alike hold the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/screen.h"

namespace kryvon {
namespace {

// One call of a screen's drawing.
struct Call {
  enum Kind { Box, Circle, Text, Move, Paint, Xor, Colour, KeyLabels, Look };
  Kind kind;
  int a = 0, b = 0, c = 0, d = 0;
  std::string text = {};
};

// A screen as the calculator draws one: boxes, circles, texts here and there (some long enough to
// wrap and scroll), colours, a cursor mark; looked at when it is done.
std::vector<Call> MakeScreen(std::mt19937& random) {
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<Call> calls;
  const int count = pick(5, 40);
  for (int i = 0; i < count; ++i) {
    switch (pick(0, 9)) {
      case 0:
      case 1:
        calls.push_back(
            {Call::Box, pick(-20, 660), pick(-20, 370), pick(-20, 660), pick(-20, 370)});
        break;
      case 2:
        calls.push_back({Call::Circle, pick(0, 639), pick(0, 349), pick(0, 40)});
        break;
      case 3:
      case 4:
      case 5: {
        std::string text(static_cast<std::size_t>(pick(1, pick(0, 3) == 0 ? 200 : 20)), ' ');
        // Half of them of printable codes only, as most texts are; half written as the console
        // writes a text (a: 1).
        const int lowest = pick(0, 1) * 32;
        for (char& c : text) c = static_cast<char>(pick(lowest, 255));
        calls.push_back({Call::Text, pick(0, 1), 0, 0, 0, text});
        break;
      }
      case 6:
        calls.push_back({Call::Move, pick(1, 24), pick(1, 80)});
        break;
      case 7:
        calls.push_back({Call::Paint, pick(1, 25), pick(1, 80), pick(0, 255)});
        break;
      case 8:
        calls.push_back({Call::Colour, pick(0, 15)});
        break;
      default:
        calls.push_back(pick(0, 3) == 0 ? Call{Call::KeyLabels, pick(0, 1)}
                                        : Call{Call::Xor, pick(1, 25), pick(1, 80), pick(0, 255)});
        break;
    }
  }
  return calls;
}

// The same screen a little changed: its first text's codes (its length kept), its last box's
// corner, or both (the other coordinate of the corner); where its first move goes, its first
// colour, its first cell painted drawn by exclusive-or instead; or looked at halfway.
enum class Change { None, Text, Box, TextAndBox, LookHalfway, Row, Column, Colour, PaintToXor };

std::vector<Call> Changed(std::vector<Call> calls, Change change) {
  if (change == Change::Text || change == Change::TextAndBox) {
    const auto text = std::find_if(calls.begin(), calls.end(),
                                   [](const Call& call) { return call.kind == Call::Text; });
    if (text != calls.end()) text->text[text->text.size() / 2] ^= 1;
  }
  if (change == Change::Box || change == Change::TextAndBox) {
    const auto box = std::find_if(calls.rbegin(), calls.rend(),
                                  [](const Call& call) { return call.kind == Call::Box; });
    if (box != calls.rend()) ++(change == Change::Box ? box->c : box->d);
  }
  // Where the first move goes, or the first colour.
  const auto first = [&calls](Call::Kind kind) {
    return std::find_if(calls.begin(), calls.end(),
                        [kind](const Call& call) { return call.kind == kind; });
  };
  if (const auto move = first(Call::Move); change == Change::Row && move != calls.end()) {
    move->a = move->a % 24 + 1;
  }
  if (const auto move = first(Call::Move); change == Change::Column && move != calls.end()) {
    move->b = move->b % 80 + 1;
  }
  if (const auto colour = first(Call::Colour); change == Change::Colour && colour != calls.end()) {
    colour->a ^= 1;
  }
  if (const auto paint = first(Call::Paint); change == Change::PaintToXor && paint != calls.end()) {
    paint->kind = Call::Xor;
  }
  if (change == Change::LookHalfway) {
    calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(calls.size() / 2), Call{Call::Look});
  }
  return calls;
}

void Perform(Screen& screen, const Call& call) {
  switch (call.kind) {
    case Call::Box:
      screen.DrawBox(call.a, call.b, call.c, call.d);
      break;
    case Call::Circle:
      screen.DrawCircle(call.a, call.b, call.c);
      break;
    case Call::Text:
      // The console first asks whether the codes follow a page drawn before.
      if (call.a == 0 || !screen.FollowsPrintable(call.text)) screen.WriteText(call.text);
      break;
    case Call::Move:
      screen.MoveCursor(call.a, call.b);
      break;
    case Call::Paint:
      screen.PaintCell(call.a, call.b, static_cast<std::uint8_t>(call.c));
      break;
    case Call::Xor:
      screen.XorCell(call.a, call.b, static_cast<std::uint8_t>(call.c));
      break;
    case Call::Colour:
      screen.SetForeground(call.a);
      break;
    case Call::KeyLabels:
      screen.SetKeyLabels(call.a != 0);
      break;
    case Call::Look:
      break;  // the caller looks
  }
}

// What a row holds: what was written to its cells and its pixels.
std::string RowHolding(const Screen& screen, const FrameView& view, int row) {
  std::string held(reinterpret_cast<const char*>(view.WrittenRow(row)),
                   kColumns * sizeof(CellWritten));
  const Page& page = screen.page(view.page());
  const auto first =
      page.begin() + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight * kScreenWidth);
  held.append(first, first + kCellHeight * kScreenWidth);
  return held;
}

// The rows that the reusing screen gave a number, by number and row: a number seen again holds
// what it held before.
using RowsByNumber = std::map<std::pair<std::uint64_t, int>, std::string>;

// Everything a look can see, compared between the two screens.
void ExpectSame(const Screen& reused, const Screen& drawn, const std::string& where,
                RowsByNumber& numbered) {
  SCOPED_TRACE(where);
  ASSERT_EQ(reused.frame_number(), drawn.frame_number());
  ASSERT_EQ(reused.row(), drawn.row());
  ASSERT_EQ(reused.column(), drawn.column());
  ASSERT_EQ(reused.last_point(), drawn.last_point());
  const FrameView reused_view = reused.View({});
  const FrameView drawn_view = drawn.View({});
  for (int row = 1; row <= kRows; ++row) {
    for (std::uint32_t seen = drawn.frame_number() - 3; seen <= drawn.frame_number(); ++seen)
      ASSERT_EQ(reused_view.RowChangedSince(row, seen), drawn_view.RowChangedSince(row, seen))
          << "row " << row << " since look " << seen;
    ASSERT_EQ(std::memcmp(reused_view.WrittenRow(row), drawn_view.WrittenRow(row),
                          kColumns * sizeof(CellWritten)),
              0)
        << "row " << row;
    const DrawnSteps& a = reused_view.Drawn(row);
    const DrawnSteps& b = drawn_view.Drawn(row);
    ASSERT_EQ(a.unknown, b.unknown) << "row " << row;
    ASSERT_EQ(a.count, b.count) << "row " << row;
    ASSERT_EQ(std::memcmp(a.steps.data(), b.steps.data(), a.count * sizeof(DrawnStep)), 0)
        << "row " << row;
  }
  for (int page = 0; page < 2; ++page) ASSERT_TRUE(reused.page(page) == drawn.page(page));
  for (int row = 1; row <= kRows; ++row) {
    if (reused_view.MadeBy(row) == 0) continue;
    const std::string held = RowHolding(reused, reused_view, row);
    const auto [kept, first] = numbered.try_emplace({reused_view.MadeBy(row), row}, held);
    ASSERT_TRUE(first || kept->second == held)
        << "row " << row << " numbered " << reused_view.MadeBy(row) << " holds another row";
  }
}

TEST(ScreenReuse, LongSessionsGiveWhatDrawingEveryCallGives) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    // A few screens, each also a little changed in fixed ways: kept sequences that begin alike
    // and part somewhere.
    std::vector<std::vector<std::vector<Call>>> screens;
    for (int i = 0; i < 3; ++i) {
      const std::vector<Call> screen = MakeScreen(random);
      auto& variants = screens.emplace_back();
      for (Change change :
           {Change::None, Change::Text, Change::Box, Change::TextAndBox, Change::LookHalfway,
            Change::Row, Change::Column, Change::Colour, Change::PaintToXor})
        variants.push_back(Changed(screen, change));
    }
    Screen reused;
    Screen drawn(false);
    RowsByNumber numbered;
    for (Screen* screen : {&reused, &drawn}) screen->SelectGraphics(1, 1);
    for (int turn = 0; turn < 400; ++turn) {
      const std::string where = "seed " + std::to_string(seed) + ", screen " + std::to_string(turn);
      // Mostly the screens that come back; some once only, some never looked at.
      auto pick = [&random](int high) {
        return std::uniform_int_distribution<int>(0, high)(random);
      };
      const int choice = pick(9);
      const auto& variants = screens[static_cast<std::size_t>(pick(9) < 6 ? 0 : pick(2))];
      const std::vector<Call> calls =
          choice < 8 ? variants[static_cast<std::size_t>(pick(8))] : MakeScreen(random);
      for (Screen* screen : {&reused, &drawn}) screen->Clear();
      for (const Call& call : calls) {
        for (Screen* screen : {&reused, &drawn}) Perform(*screen, call);
        if (call.kind == Call::Look) ExpectSame(reused, drawn, where + ", halfway", numbered);
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (choice == 9) continue;  // cleared again before anyone looked
      ExpectSame(reused, drawn, where, numbered);
      if (::testing::Test::HasFatalFailure()) return;
      for (Screen* screen : {&reused, &drawn}) screen->EndFrame();
      // What the editor does after the first look: drawn at once.
      for (const Call& call : MakeScreen(random)) {
        for (Screen* screen : {&reused, &drawn}) Perform(*screen, call);
      }
      ExpectSame(reused, drawn, where + ", after the look", numbered);
      if (::testing::Test::HasFatalFailure()) return;
      for (Screen* screen : {&reused, &drawn}) screen->EndFrame();
    }
  }
}

// The console acts on some codes below 32 in a text: such codes never follow a page as written.
TEST(ScreenReuse, OnlyPrintableCodesFollowAPageDrawnBefore) {
  for (const std::string_view text : {"a\rb", "ab"}) {
    Screen screen;
    screen.SelectGraphics(1, 1);
    for (int turn = 0; turn < 2; ++turn) {
      screen.Clear();
      const bool followed = screen.FollowsPrintable(text);
      EXPECT_EQ(followed, turn == 1 && text == "ab") << "turn " << turn;
      if (!followed) screen.WriteText(text);
      EXPECT_EQ(screen.column(), 1 + static_cast<int>(text.size()));
      screen.EndFrame();
    }
  }
}

}  // namespace
}  // namespace kryvon
