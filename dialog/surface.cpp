/*
 * A plain picture in memory, three bytes per pixel in the order red, green, blue, with rows packed
 * without padding and colours passed as 0xRRGGBB. Reset sets the size and allocates the bytes, and
 * the drawing methods work within that size. Single pixels and whole blits are clipped to the
 * surface, so TileBackground and DrawRaisedEdge can draw past the borders without checks of their
 * own.
 */
#include "dialog/surface.h"

#include <algorithm>
#include <cstddef>

namespace dialog {

Surface::Surface(int width, int height, uint32_t fill) { Reset(width, height, fill); }

void Surface::Reset(int width, int height, uint32_t fill) {
  // Negative sizes become zero and give an empty surface. The cast below makes the byte count a
  // size_t product, so a large picture does not overflow int.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytes_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
  Fill(fill);
}

// Outside the surface this answers black, which a caller cannot tell from a black pixel.
uint32_t Surface::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
  return static_cast<uint32_t>(bytes_[i]) << 16 | static_cast<uint32_t>(bytes_[i + 1]) << 8 | bytes_[i + 2];
}

void Surface::Set(int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
  bytes_[i] = static_cast<uint8_t>(rgb >> 16);
  bytes_[i + 1] = static_cast<uint8_t>(rgb >> 8);
  bytes_[i + 2] = static_cast<uint8_t>(rgb);
}

void Surface::Fill(uint32_t rgb) {
  for (size_t i = 0; i + 2 < bytes_.size(); i += 3) {
    bytes_[i] = static_cast<uint8_t>(rgb >> 16);
    bytes_[i + 1] = static_cast<uint8_t>(rgb >> 8);
    bytes_[i + 2] = static_cast<uint8_t>(rgb);
  }
}

void Surface::Blit(const Surface& source, int x, int y) {
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + source.width_, width_), bottom = std::min(y + source.height_, height_);
  // A span with no width must stop here, or the copy length below would be negative. No height
  // needs no test, since the loop then does not run. With x = -10 the copy starts at column 10 of
  // the source and lands at column 0.
  if (left >= right) return;
  for (int row = top; row < bottom; ++row) {
    const auto from = source.bytes_.begin() + (static_cast<ptrdiff_t>(row - y) * source.width_ + (left - x)) * 3;
    std::copy(from, from + (right - left) * 3, bytes_.begin() + (static_cast<ptrdiff_t>(row) * width_ + left) * 3);
  }
}

void Surface::StretchFrom(const Surface& source, int width, int height) {
  if (source.width_ == 0 || source.height_ == 0) return;
  for (int y = 0; y < std::min(height, height_); ++y) {
    // Samples the source at the centre of each target pixel, in 64 bits so the product cannot
    // overflow. Stretching 2 pixels to 100, x = 49 gives 99 * 2 / 200 = 0 and x = 50 gives 101 * 2
    // / 200 = 1. The scale follows the requested size, so a surface smaller than that shows a
    // cut-off part, not a squeezed one.
    const int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * source.height_ / (2 * int64_t{height}));
    for (int x = 0; x < std::min(width, width_); ++x) {
      const int sx = static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * source.width_ / (2 * int64_t{width}));
      Set(x, y, source.At(sx, sy));
    }
  }
}

void TileBackground(Surface& target, const Surface& strip, int outerWidth, int outerHeight) {
  const int w = strip.Width(), h = strip.Height();
  // A strip without width or height would never advance and the loop would not end.
  if (w <= 0 || h <= 0) return;
  int x = 0, y = 0;
  for (;;) {
    target.Blit(strip, x, y);
    // Tiles go down one column, then on to the next. With a strip 20 high and an outer height of
    // 50, y takes 0, 20, 40 and 60 before the column ends; Blit clips what falls outside.
    if (y > outerHeight) {
      if (x > outerWidth) return;
      x += w;
      y = 0;
    } else {
      y += h;
    }
  }
}

void DrawRaisedEdge(Surface& target, int right, int bottom) {
  if (right < 2 || bottom < 2) return;
  // Both ends are included, and a line whose end lies before its start draws nothing, as happens
  // to some inner lines at the smallest sizes.
  auto line = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) target.Set(x, y, colour);
  };
  // Outer ring, then inner ring; the bottom-right lines are drawn last so they
  // own the two corners where the colours meet, as the system's edge does.
  line(0, 0, right - 2, 0, kEdgeLight);
  // `right` and `bottom` are exclusive: for 10 by 8 the dark lines lie on column 9 and row 7.
  line(0, 0, 0, bottom - 2, kEdgeLight);
  line(0, bottom - 1, right - 1, bottom - 1, kEdgeDarkShadow);
  line(right - 1, 0, right - 1, bottom - 1, kEdgeDarkShadow);
  line(1, 1, right - 3, 1, kEdgeHighlight);
  line(1, 1, 1, bottom - 3, kEdgeHighlight);
  line(1, bottom - 2, right - 2, bottom - 2, kEdgeShadow);
  line(right - 2, 1, right - 2, bottom - 2, kEdgeShadow);
}

}  // namespace dialog
