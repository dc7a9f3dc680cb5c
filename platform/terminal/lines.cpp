// SPDX-License-Identifier: MIT
#include "platform/terminal/lines.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"

namespace kryvon {
namespace {

// Columns that a UTF-8 text takes: one for each character.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (const char byte : text) width += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return width;
}

// Where the character after the first `columns` of a UTF-8 text starts (its size when shorter),
// and how many columns the text has up to there.
std::pair<std::size_t, std::size_t> ColumnsEnd(const std::string& text, std::size_t columns) {
  std::size_t width = 0, at = 0;
  for (; at < text.size(); ++at) {
    const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts && width == columns) break;
    width += starts;
  }
  return {at, width};
}

// The first `columns` characters of a UTF-8 text, blanks added where it is shorter.
std::string FirstColumns(const std::string& text, std::size_t columns) {
  const auto [end, width] = ColumnsEnd(text, columns);
  return text.substr(0, end) + std::string(columns - width, ' ');
}

}  // namespace

LineTerminal::~LineTerminal() {
  if (!at_line_start_) Write("\n");
}

void LineTerminal::FollowScroll(const std::array<std::string, kRows>& rows) {
  // The shift of the text viewport (rows 1 to 24) that matches the most rows written before.
  constexpr int kViewport = kRows - 1;
  int best_shift = 0, best_matches = 0;
  for (int shift = 0; shift < kViewport; ++shift) {
    int matches = 0;
    for (int row = 0; row + shift < kViewport; ++row) {
      const std::string& text = rows[static_cast<std::size_t>(row)];
      if (!text.empty() && text == known_[static_cast<std::size_t>(row + shift)]) ++matches;
    }
    if (matches > best_matches) {
      best_matches = matches;
      best_shift = shift;
    }
  }
  if (best_shift == 0) return;
  for (int row = 0; row < kViewport; ++row) {
    const int from = row + best_shift;
    known_[static_cast<std::size_t>(row)] =
        from < kViewport ? known_[static_cast<std::size_t>(from)] : std::string();
  }
  if (entry_row_ > 0) entry_row_ = std::max(0, entry_row_ - best_shift);
}

void LineTerminal::Show(const FrameView& frame, WaitPoint point) {
  if (!frame.graphics() || point == WaitPoint::Key) return;
  std::array<std::string, kRows> rows;
  for (int row = 1; row <= kRows; ++row)
    reader_.ReadRowText(frame, row, rows[static_cast<std::size_t>(row - 1)]);
  FollowScroll(rows);
  const CursorMark& mark = frame.mark();
  const int cursor_row = point == WaitPoint::EntryStart && mark.shown ? mark.row : 0;
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    const std::string& text = rows[static_cast<std::size_t>(row - 1)];
    std::string& known = known_[static_cast<std::size_t>(row - 1)];
    if (row == cursor_row || text == known) continue;
    if (!text.empty()) {
      // A row that goes on from what the terminal shows (a break after an answer): the rest, in
      // its place.
      if (row == entry_row_ && text.starts_with(entry_prompt_)) {
        // The entry ended without a line (a break): what came after its prompt.
        out += std::string(Width(entry_prompt_), ' ') + text.substr(entry_prompt_.size());
      } else if (!known.empty() && text.starts_with(known)) {
        out += std::string(Width(known), ' ') + text.substr(known.size());
      } else {
        out += text;
      }
      out += '\n';
    }
    known = text;
  }
  if (cursor_row > 0) {
    const std::string& text = rows[static_cast<std::size_t>(cursor_row - 1)];
    const auto prompt_columns = static_cast<std::size_t>(mark.column - 1);
    entry_prompt_ = FirstColumns(text, prompt_columns);
    entry_rest_ = text.substr(ColumnsEnd(text, prompt_columns).first);
    // What follows the cursor is not shown: the answer's echo stands there.
    known_[static_cast<std::size_t>(cursor_row - 1)] = text;
    out += entry_prompt_;
    entry_row_ = cursor_row;
  } else {
    entry_row_ = 0;
    if (!out.empty()) out.pop_back();  // the line the person's Enter ends
  }
  if (out.empty()) return;
  const bool new_line = !at_line_start_;
  at_line_start_ = false;
  Write(new_line ? "\n" + out : out);
}

void LineTerminal::Bell() {
  Write("\a");
}

void LineTerminal::Write(const std::string& text) {
  if (stopped_) return;
  if (!WriteAll(out_fd_, text)) stopped_ = true;
}

bool LineTerminal::Fill(bool wait) {
  while (keys_.empty() && !end_of_input_) {
    if (wait && signals::RequestPending()) return false;
    const signals::Readiness readiness = signals::WaitToRead(in_fd_, wait ? -1 : 0);
    if (readiness == signals::Readiness::Failed) {
      end_of_input_ = true;
      break;
    }
    if (readiness == signals::Readiness::NotYet) {
      if (!wait) return false;
      continue;
    }
    char buffer[4096];
    const ssize_t count = read(in_fd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      end_of_input_ = true;
      break;
    }
    std::string typed;
    for (ssize_t at = 0; at < count; ++at) {
      const auto byte = static_cast<std::uint8_t>(buffer[at]);
      if (byte == '\n') {
        keys_.push_back(Key::Of(KeyKind::Enter));
        // The terminal echoed the answer and its line end; the screen shows it typed over the
        // rest of the row.
        if (entry_row_ > 0) {
          const std::size_t kept = ColumnsEnd(entry_rest_, typed.size()).first;
          std::string shown = entry_prompt_ + typed + entry_rest_.substr(kept);
          while (!shown.empty() && shown.back() == ' ') shown.pop_back();
          known_[static_cast<std::size_t>(entry_row_ - 1)] = shown;
        }
        typed.clear();
        entry_row_ = 0;
        at_line_start_ = true;
      } else {
        keys_.push_back(KeyFromPipedByte(byte));
        typed += static_cast<char>(byte);
        at_line_start_ = false;
      }
    }
  }
  return !keys_.empty() || end_of_input_;
}

Key LineTerminal::ReadKey() {
  if (!Fill(true)) return Key::Of(KeyKind::Interrupted);
  if (keys_.empty()) {
    // Ctrl-D ends the input once: a report's key wait may still read a line.
    end_of_input_ = false;
    return Key::Of(KeyKind::EndOfInput);
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool LineTerminal::KeyWaiting() {
  return Fill(false);
}

void LineTerminal::Pause(int duration_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(duration_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || signals::RequestPending()) return;
    signals::WaitToRead(-1, static_cast<int>(left));
  }
}

}  // namespace kryvon
