// The persistent images of the dialog's picture boxes: plain RGB pixel
// buffers that the marble tiling, the raised edge and the preview draw into
// once, and that the window shows on every repaint. Kept apart from the
// window toolkit so the drawing can be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

namespace dialog {

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, uint32_t fill = 0x000000);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // 0xRRGGBB; a point outside the surface reads as 0.
  uint32_t At(int x, int y) const;
  void Set(int x, int y, uint32_t rgb);
  void Fill(uint32_t rgb);
  // Resizes and clears to `fill`.
  void Reset(int width, int height, uint32_t fill);
  // Three bytes per pixel, row by row, as the toolkit's image drawing takes them.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  // Copies all of `source` with its top-left corner at (x, y); what falls
  // outside this surface is clipped.
  void Blit(const Surface& source, int x, int y);
  // Scales all of `source` into the rectangle 0, 0, width x height, taking for
  // each target pixel the source pixel under its centre (no smoothing, as a
  // colour-on-colour stretch does).
  void StretchFrom(const Surface& source, int width, int height);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> bytes_;
};

// Tiles the marble strip over a box whose outer size is outerWidth x
// outerHeight, column by column from the top-left corner: each column ends
// with the first tile whose top lies below the box, the last column is the
// first whose left edge lies beyond it. The surface clips the rest.
void TileBackground(Surface& target, const Surface& strip, int outerWidth, int outerHeight);

// The raised 3-D edge (two pixels: light outer and inner lines on the top and
// left, dark ones on the bottom and right) along the border of the rectangle
// 0, 0, right x bottom.
void DrawRaisedEdge(Surface& target, int right, int bottom);

// Colours of the classic 3-D frame.
inline constexpr uint32_t kEdgeHighlight = 0xFFFFFF;
inline constexpr uint32_t kEdgeLight = 0xE3E3E3;
inline constexpr uint32_t kEdgeShadow = 0xA0A0A0;
inline constexpr uint32_t kEdgeDarkShadow = 0x696969;

}  // namespace dialog
