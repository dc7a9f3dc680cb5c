// SPDX-License-Identifier: MIT
#include "platform/web/web_canvas.h"

#include <emscripten/emscripten.h>

#include <algorithm>

// Copies the rectangle (x, y, width, height) of the RGBA picture at `pixels` to the page's canvas;
// `moment` is 1 when a native snapshot would be taken now.
EM_JS(void, kryvon_present,
      (const std::uint8_t* pixels, int x, int y, int width, int height, int moment),
      { Module.kryvonPresent(HEAPU8, pixels, x, y, width, height, moment); });
EM_JS(void, kryvon_bell, (), { Module.kryvonBell(); });

namespace kryvon {
namespace {

constexpr std::size_t kBytes = std::size_t{kScreenWidth} * kScreenHeight * 4;
constexpr std::size_t kRowBytes = std::size_t{kScreenWidth} * 4;

bool SamePixel(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

WebCanvas::WebCanvas() : page_(std::make_unique<Page>()), rgba_(kBytes), shown_(kBytes) {
  for (std::size_t i = 3; i < kBytes; i += 4) rgba_[i] = shown_[i] = 255;
}

WebCanvas::~WebCanvas() = default;

void WebCanvas::Show(const FrameView& frame, WaitPoint point) {
  if (!frame.graphics()) {
    ShowTextDisplay();
    if (point != WaitPoint::Key) Present(1, 0, point);
    return;
  }
  const Damage& damage = damage_.Look(frame);
  Rgb colours[16];
  for (int attribute = 0; attribute < 16; ++attribute)
    colours[attribute] = EgaColour(frame.palette()[static_cast<std::size_t>(attribute)]);
  // Only the rows that changed are made again.
  int first = kRows + 1, last = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (!damage.Row(row)) continue;
    frame.Unpack(row, row, *page_);
    const std::size_t start = static_cast<std::size_t>((row - 1) * kCellHeight) * kScreenWidth;
    std::uint8_t* out = rgba_.data() + start * 4;
    for (std::size_t i = start; i < start + std::size_t{kCellHeight} * kScreenWidth; ++i) {
      const Rgb& colour = colours[(*page_)[i] & 15];
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
      out += 4;
    }
    first = std::min(first, row);
    last = row;
  }
  graphics_ = true;
  mark_ = frame.mark();
  Present(first, last, point);
}

void WebCanvas::ShowTextDisplay() {
  graphics_ = false;
  damage_.Forget();
  for (std::size_t i = 0; i < kBytes; i += 4) rgba_[i] = rgba_[i + 1] = rgba_[i + 2] = 0;
  Present(1, kRows, WaitPoint::Key);
}

void WebCanvas::Present(int first_row, int last_row, WaitPoint point) {
  // The bounding rectangle of the pixels that differ from what the page shows.
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = (first_row - 1) * kCellHeight; y < last_row * kCellHeight; ++y) {
    const std::uint8_t* now = rgba_.data() + y * kRowBytes;
    const std::uint8_t* before = shown_.data() + y * kRowBytes;
    if (std::equal(now, now + kRowBytes, before)) continue;
    top = std::min(top, y);
    bottom = y;
    int from = 0;
    while (SamePixel(now + from * 4, before + from * 4)) ++from;
    int to = kScreenWidth - 1;
    while (SamePixel(now + to * 4, before + to * 4)) --to;
    left = std::min(left, from);
    right = std::max(right, to);
  }
  const int moment = point == WaitPoint::Key ? 0 : 1;
  if (bottom < 0) {
    if (moment) kryvon_present(rgba_.data(), 0, 0, 0, 0, moment);
    return;
  }
  for (int y = top; y <= bottom; ++y) {
    const std::size_t from = y * kRowBytes + static_cast<std::size_t>(left) * 4;
    const std::size_t to = y * kRowBytes + static_cast<std::size_t>(right + 1) * 4;
    std::copy(rgba_.begin() + from, rgba_.begin() + to, shown_.begin() + from);
  }
  kryvon_present(rgba_.data(), left, top, right - left + 1, bottom - top + 1, moment);
}

void WebCanvas::Bell() {
  kryvon_bell();
}

std::string WebCanvas::Text(CellForm form) const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (graphics_) text += ReadRowText(*page_, row, mark_, form);
    text += '\n';
  }
  return text;
}

}  // namespace kryvon
