// SPDX-License-Identifier: MIT
#include "app/fronts.h"

#include <optional>
#include <utility>

#include "platform/posix/piped_keys.h"
#include "platform/terminal/display.h"
#include "platform/terminal/lines.h"
#include "platform/terminal/raw_keys.h"

namespace kryvon {
namespace {

// The terminal's keys in raw mode and, when the terminal shows the picture, its display: the keys
// wait while the terminal is too small for the picture, and a resize or a resume draws it again.
class TerminalFront final : public Front {
 public:
  TerminalFront(const Setup& setup, FrontStreams streams)
      // The keys take the terminal over before the display first draws on it.
      : keys_(streams.input, setup.display == Display::Terminal ? streams.output : -1) {
    if (setup.display != Display::Terminal) return;
    TerminalDisplay& display = display_.emplace(streams.output, setup.cells, setup.colour);
    keys_.SetRedrawHandler([&display] { display.Redraw(); });
    keys_.SetHold([&display] { return display.TooSmall(); });
    display.Redraw();
  }

  KeySource& keys() override { return keys_; }
  std::vector<Presentation*> presentations() override {
    if (!display_) return {};
    return {&*display_};
  }

 private:
  TerminalKeys keys_;
  std::optional<TerminalDisplay> display_;
};

// The window and the keys read from it, which answer the window's events while they wait.
class WindowFront final : public Front {
 public:
  explicit WindowFront(std::unique_ptr<WindowPresentation> window)
      : window_(std::move(window)), keys_(window_->MakeKeys()) {}

  KeySource& keys() override { return *keys_; }
  std::vector<Presentation*> presentations() override { return {window_.get()}; }

 private:
  std::unique_ptr<WindowPresentation> window_;
  std::unique_ptr<KeySource> keys_;  // given back before the window closes
};

// Keys piped into standard input and, when one shows the screen, a window: it goes on answering
// its events while the keys are awaited, and its close ends the wait as a quit.
class PipedFront final : public Front {
 public:
  PipedFront(std::unique_ptr<WindowPresentation> window, FrontStreams streams)
      : window_(std::move(window)), keys_(streams.input) {
    if (!window_) return;
    keys_.SetIdle(window_->EventFd(), [this] {
      window_->PumpEvents();
      return window_->CloseRequested();
    });
  }

  KeySource& keys() override { return keys_; }
  std::vector<Presentation*> presentations() override {
    if (!window_) return {};
    return {window_.get()};
  }
  std::string ending_notice() const override {
    if (!keys_.EndedWithoutCarriageReturn()) return {};
    return "the input's lines end in line feeds alone, but each line must end with a carriage "
           "return (byte 13); feed a text file through sed 's/$/\\r/'";
  }

 private:
  std::unique_ptr<WindowPresentation> window_;
  PipedKeys keys_;
};

// The terminal in its own line mode: lines of the screen out, typed lines in.
class LinesFront final : public Front {
 public:
  LinesFront(const Setup& setup, FrontStreams streams)
      : lines_(streams.input, streams.output, setup.cells) {}

  KeySource& keys() override { return lines_; }
  std::vector<Presentation*> presentations() override { return {&lines_}; }

 private:
  LineTerminal lines_;
};

}  // namespace

std::unique_ptr<Front> MakeFront(const Setup& setup, std::unique_ptr<WindowPresentation> window,
                                 FrontStreams streams) {
  if (setup.display != Display::Window) window.reset();
  switch (setup.keys) {
    case KeysFrom::StandardInput:
      return std::make_unique<PipedFront>(std::move(window), streams);
    case KeysFrom::Window:
      return std::make_unique<WindowFront>(std::move(window));
    case KeysFrom::Terminal:
      return std::make_unique<TerminalFront>(setup, streams);
    case KeysFrom::Lines:
      return std::make_unique<LinesFront>(setup, streams);
  }
  return nullptr;
}

}  // namespace kryvon
