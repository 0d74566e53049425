#include "dialog/surface.h"

#include <algorithm>

namespace dialog {

Surface::Surface(int width, int height, uint32_t fill) { Reset(width, height, fill); }

void Surface::Reset(int width, int height, uint32_t fill) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytes_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
  Fill(fill);
}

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
  if (left >= right) return;
  for (int row = top; row < bottom; ++row) {
    const auto from = source.bytes_.begin() + (static_cast<ptrdiff_t>(row - y) * source.width_ + (left - x)) * 3;
    std::copy(from, from + (right - left) * 3, bytes_.begin() + (static_cast<ptrdiff_t>(row) * width_ + left) * 3);
  }
}

void Surface::StretchFrom(const Surface& source, int width, int height) {
  if (source.width_ == 0 || source.height_ == 0) return;
  for (int y = 0; y < std::min(height, height_); ++y) {
    const int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * source.height_ / (2 * int64_t{height}));
    for (int x = 0; x < std::min(width, width_); ++x) {
      const int sx = static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * source.width_ / (2 * int64_t{width}));
      Set(x, y, source.At(sx, sy));
    }
  }
}

void TileBackground(Surface& target, const Surface& strip, int outerWidth, int outerHeight) {
  const int w = strip.Width(), h = strip.Height();
  if (w <= 0 || h <= 0) return;
  int x = 0, y = 0;
  for (;;) {
    target.Blit(strip, x, y);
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
  auto line = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) target.Set(x, y, colour);
  };
  // Outer ring, then inner ring; the bottom-right lines are drawn last so they
  // own the two corners where the colours meet, as the system's edge does.
  line(0, 0, right - 2, 0, kEdgeLight);
  line(0, 0, 0, bottom - 2, kEdgeLight);
  line(0, bottom - 1, right - 1, bottom - 1, kEdgeDarkShadow);
  line(right - 1, 0, right - 1, bottom - 1, kEdgeDarkShadow);
  line(1, 1, right - 3, 1, kEdgeHighlight);
  line(1, 1, 1, bottom - 3, kEdgeHighlight);
  line(1, bottom - 2, right - 2, bottom - 2, kEdgeShadow);
  line(right - 2, 1, right - 2, bottom - 2, kEdgeShadow);
}

namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

// One DIB (info header, palette, pixels, optional AND mask) at `p`.
std::optional<DecodedPicture> DecodeDib(const uint8_t* p, size_t size, bool withMask) {
  if (size < 40 || Read32(p) < 40) return std::nullopt;
  const auto headerSize = Read32(p);
  const int width = static_cast<int32_t>(Read32(p + 4));
  int height = static_cast<int32_t>(Read32(p + 8));
  const int bits = static_cast<int>(Read16(p + 14));
  const uint32_t compression = Read32(p + 16);
  uint32_t colours = Read32(p + 32);
  const bool bottomUp = height > 0;
  height = std::abs(height);
  if (withMask) height /= 2;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || compression != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return std::nullopt;
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  if (bits == 24) colours = 0;
  const size_t paletteOffset = headerSize;
  const size_t pixelOffset = paletteOffset + colours * 4;
  const size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t maskOffset = pixelOffset + rowBytes * height;
  if (maskOffset + (withMask ? maskRow * height : 0) > size) return std::nullopt;

  DecodedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const int fileRow = bottomUp ? height - 1 - y : y;
    const uint8_t* row = p + pixelOffset + rowBytes * fileRow;
    const uint8_t* mask = p + maskOffset + maskRow * fileRow;
    for (int x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (bits == 24) {
        b = row[x * 3];
        g = row[x * 3 + 1];
        r = row[x * 3 + 2];
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= colours) return std::nullopt;
        const uint8_t* entry = p + paletteOffset + index * 4;
        b = entry[0];
        g = entry[1];
        r = entry[2];
      }
      const bool transparent = withMask && ((mask[x / 8] >> (7 - x % 8)) & 1);
      uint8_t* out = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = transparent ? 0 : 255;
    }
  }
  return picture;
}

}  // namespace

std::optional<DecodedPicture> DecodeBitmapFile(const uint8_t* bytes, size_t size) {
  if (size >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
    const uint32_t pixels = Read32(bytes + 10);
    auto picture = DecodeDib(bytes + 14, size - 14, false);
    if (!picture || pixels < 14) return std::nullopt;
    return picture;
  }
  // ICO (type 1) and CUR (type 2): a directory of images; the first is used.
  if (size >= 22 && Read16(bytes) == 0 && (Read16(bytes + 2) == 1 || Read16(bytes + 2) == 2) &&
      Read16(bytes + 4) >= 1) {
    const bool cursor = Read16(bytes + 2) == 2;
    const uint32_t length = Read32(bytes + 14), offset = Read32(bytes + 18);
    if (offset >= size || length > size - offset) return std::nullopt;
    auto picture = DecodeDib(bytes + offset, length, true);
    if (!picture) return std::nullopt;
    if (cursor) {
      picture->hotX = static_cast<int>(Read16(bytes + 10));
      picture->hotY = static_cast<int>(Read16(bytes + 12));
    }
    return picture;
  }
  return std::nullopt;
}

}  // namespace dialog
