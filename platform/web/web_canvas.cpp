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

constexpr std::size_t kPixels = std::size_t{kScreenWidth} * kScreenHeight;

// A pixel as the page's canvas keeps it: red, green, blue and an opaque alpha, in memory order.
constexpr std::uint32_t Rgba(const Rgb& colour) {
  return std::uint32_t{colour.r} | std::uint32_t{colour.g} << 8 | std::uint32_t{colour.b} << 16 |
         0xFF000000u;
}

constexpr std::uint32_t kBlack = Rgba(Rgb{0, 0, 0});

}  // namespace

// The picture starts black, as the page's view does: the start-up display has nothing to send.
WebCanvas::WebCanvas() : page_(std::make_unique<Page>()), rgba_(kPixels, kBlack), shown_(rgba_) {}

WebCanvas::~WebCanvas() = default;

void WebCanvas::Show(const FrameView& frame, WaitPoint point) {
  if (!frame.graphics()) {
    ShowTextDisplay();
    if (point != WaitPoint::Key) Present(1, 0, point);
    return;
  }
  const Damage& damage = damage_.Look(frame);
  std::uint32_t colours[16];
  for (int attribute = 0; attribute < 16; ++attribute)
    colours[attribute] = Rgba(EgaColour(frame.palette()[static_cast<std::size_t>(attribute)]));
  // Only the rows that changed are made again.
  int first = kRows + 1, last = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (!damage.Row(row)) continue;
    frame.Unpack(row, row, *page_);
    const std::size_t start = static_cast<std::size_t>((row - 1) * kCellHeight) * kScreenWidth;
    // A word a pixel: this runs before the program's code is optimized.
    for (std::size_t i = start; i < start + std::size_t{kCellHeight} * kScreenWidth; ++i)
      rgba_[i] = colours[(*page_)[i] & 15];
    if (reader_) reader_->ReadRowText(frame, row, rows_[static_cast<std::size_t>(row - 1)]);
    first = std::min(first, row);
    last = row;
  }
  graphics_ = true;
  mark_ = frame.mark();
  Present(first, last, point);
}

void WebCanvas::ShowTextDisplay() {
  if (!graphics_) return;  // black already, as shown
  graphics_ = false;
  damage_.Forget();
  std::fill(rgba_.begin(), rgba_.end(), kBlack);
  Present(1, kRows, WaitPoint::Key);
}

void WebCanvas::Present(int first_row, int last_row, WaitPoint point) {
  // The bounding rectangle of the pixels that differ from what the page shows.
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = (first_row - 1) * kCellHeight; y < last_row * kCellHeight; ++y) {
    const std::uint32_t* now = rgba_.data() + y * kScreenWidth;
    const std::uint32_t* before = shown_.data() + y * kScreenWidth;
    if (std::equal(now, now + kScreenWidth, before)) continue;
    top = std::min(top, y);
    bottom = y;
    int from = 0;
    while (now[from] == before[from]) ++from;
    int to = kScreenWidth - 1;
    while (now[to] == before[to]) --to;
    left = std::min(left, from);
    right = std::max(right, to);
  }
  const int moment = point == WaitPoint::Key ? 0 : 1;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rgba_.data());
  if (bottom < 0) {
    if (moment) kryvon_present(bytes, 0, 0, 0, 0, moment);
    return;
  }
  for (int y = top; y <= bottom; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * kScreenWidth + left;
    const std::size_t to = static_cast<std::size_t>(y) * kScreenWidth + right + 1;
    std::copy(rgba_.begin() + from, rgba_.begin() + to, shown_.begin() + from);
  }
  kryvon_present(bytes, left, top, right - left + 1, bottom - top + 1, moment);
}

void WebCanvas::Bell() {
  kryvon_bell();
}

std::string WebCanvas::Text(CellForm form) {
  if (!reader_ || form != text_form_) {
    // Read once from the picture shown; from the next look on, only the rows that change.
    reader_ = std::make_unique<CellReader>(form);
    text_form_ = form;
    for (int row = 1; row <= kRows; ++row)
      rows_[static_cast<std::size_t>(row - 1)] = ReadRowText(*page_, row, mark_, form);
  }
  std::string text;
  for (const std::string& row : rows_) {
    if (graphics_) text += row;
    text += '\n';
  }
  return text;
}

}  // namespace kryvon
