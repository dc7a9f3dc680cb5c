// SPDX-License-Identifier: MIT
#include "platform/web/web_canvas.h"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "platform/text/cell_reader.h"

// Copies the rectangle (x, y, width, height) of the RGBA picture at `pixels` to the page's canvas;
// `moment` is 1 when a native snapshot would be taken now.
EM_JS(void, kryvon_present,
      (const std::uint8_t* pixels, int x, int y, int width, int height, int moment),
      { Module.kryvonPresent(HEAPU8, pixels, x, y, width, height, moment); });
EM_JS(void, kryvon_bell, (), { Module.kryvonBell(); });

namespace kryvon {
namespace {

constexpr std::size_t kBytes = std::size_t{kScreenWidth} * kScreenHeight * 4;

}  // namespace

WebCanvas::WebCanvas() : rgba_(kBytes), shown_(kBytes) {
  for (std::size_t i = 3; i < kBytes; i += 4) rgba_[i] = shown_[i] = 255;
}

void WebCanvas::Show(const Frame& frame, WaitPoint point) {
  frame_ = frame;
  if (!frame.graphics || frame.page == nullptr || frame.palette == nullptr) {
    for (std::size_t i = 0; i < kBytes; i += 4) rgba_[i] = rgba_[i + 1] = rgba_[i + 2] = 0;
  } else {
    Rgb colours[16];
    for (int attribute = 0; attribute < 16; ++attribute)
      colours[attribute] = EgaColor((*frame.palette)[static_cast<std::size_t>(attribute)]);
    std::uint8_t* out = rgba_.data();
    for (std::uint8_t attribute : *frame.page) {
      const Rgb& colour = colours[attribute & 15];
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
      out += 4;
    }
  }
  Present(point);
}

void WebCanvas::ShowTextDisplay() {
  Show(Frame{}, WaitPoint::Key);
}

void WebCanvas::Present(WaitPoint point) {
  // The bounding rectangle of the changed pixels.
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  const std::size_t row_bytes = std::size_t{kScreenWidth} * 4;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* now = rgba_.data() + y * row_bytes;
    const std::uint8_t* before = shown_.data() + y * row_bytes;
    if (std::equal(now, now + row_bytes, before)) continue;
    top = std::min(top, y);
    bottom = y;
    int first = 0;
    while (now[first * 4] == before[first * 4] && now[first * 4 + 1] == before[first * 4 + 1] &&
           now[first * 4 + 2] == before[first * 4 + 2])
      ++first;
    int last = kScreenWidth - 1;
    while (now[last * 4] == before[last * 4] && now[last * 4 + 1] == before[last * 4 + 1] &&
           now[last * 4 + 2] == before[last * 4 + 2])
      --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  const bool moment = point == WaitPoint::EntryStart || point == WaitPoint::ReportKey ||
                      point == WaitPoint::Leaving;
  if (bottom < 0) {
    if (moment) kryvon_present(rgba_.data(), 0, 0, 0, 0, 1);
    return;
  }
  for (int y = top; y <= bottom; ++y) {
    const std::size_t from = y * row_bytes + static_cast<std::size_t>(left) * 4;
    const std::size_t to = y * row_bytes + static_cast<std::size_t>(right + 1) * 4;
    std::copy(rgba_.begin() + from, rgba_.begin() + to, shown_.begin() + from);
  }
  kryvon_present(rgba_.data(), left, top, right - left + 1, bottom - top + 1, moment ? 1 : 0);
}

void WebCanvas::Bell() {
  kryvon_bell();
}

std::string WebCanvas::Text() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (frame_.graphics && frame_.page != nullptr)
      text += ReadRowText(*frame_.page, row, frame_.mark, CellForm::Braille);
    text += '\n';
  }
  return text;
}

}  // namespace kryvon
