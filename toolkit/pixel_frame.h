// A frame of the screen in memory: 32-bit pixels 0x00RRGGBB (bytes B, G, R, 0
// on a little-endian machine: what both an X11 TrueColor image of depth 24
// and a 32-bit device-independent bitmap hold), and the rectangles of it that
// changed. Plain data, so that the code that draws frames needs no platform.
#pragma once

#include <cstdint>

namespace toolkit {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A view of pixels owned elsewhere; `stride` is the distance between rows,
// in pixels.
struct PixelFrame {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  uint32_t* Row(int y) const { return pixels + static_cast<long>(y) * stride; }
};

}  // namespace toolkit
