// Writers of the picture kinds the show reads: the encoders of the artwork
// the program carries (assets/), of the bundled sample pictures, and of the
// test fixtures of every module that needs a picture on disk. They run on
// the build machine only.
//
// Colours are 0xRRGGBB. Every writer returns false when the file cannot be
// written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/picture.h"

namespace imaging::writers {

uint32_t ColourAt(const Pixels& pixels, int x, int y);  // 0xRRGGBB, alpha ignored

// Encoders. BMP: 24 bits, bottom-up. GIF: 89a, one frame, the exact colours
// when there are at most 256 of them, else a median-cut palette with
// error diffusion. JPEG: baseline 4:2:0 (4:4:4 with fullColour) unless
// progressive; an Exif block with the orientation tag when exifOrientation
// is 1 to 8.
std::vector<uint8_t> EncodeBmp(const Pixels& pixels);
struct GifOptions {
  bool interlaced = false;
  // Pixels of this colour are written as the transparent index.
  std::optional<uint32_t> transparentColour;
  // The frame's place on a logical screen that is this much larger.
  int frameLeft = 0;
  int frameTop = 0;
};
std::vector<uint8_t> EncodeGif(const Pixels& pixels, const GifOptions& options = {});
struct JpegOptions {
  int quality = 95;
  int exifOrientation = 0;  // 0: no Exif block
  bool progressive = false;
  // Colour at every pixel, not every other: small artwork, whose details are
  // a pixel or two wide, would bleed colour otherwise.
  bool fullColour = false;
};
std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, const JpegOptions& options = {});

// ICO and CUR: one paletted image (1, 4 or 8 bits a pixel) with its
// transparency mask. A pointer's directory entry holds its hot spot where an
// icon's holds planes and bit count.
struct IndexedIcon {
  IndexedIcon(int w = 32, int h = 32)
      : width(w), height(h), index(size_t(w) * size_t(h), 0), transparent(size_t(w) * size_t(h), true) {}
  int width;
  int height;
  std::vector<uint32_t> palette;   // 0xRRGGBB
  std::vector<uint8_t> index;      // row by row from the top
  std::vector<bool> transparent;   // likewise
};
struct IconOptions {
  int bits = 4;
  bool pointer = false;
  int hotX = 0;
  int hotY = 0;
};
std::vector<uint8_t> EncodeIcon(const IndexedIcon& icon, const IconOptions& options);

bool WriteBmp(const std::string& path, const Pixels& pixels);
bool WriteGif(const std::string& path, const Pixels& pixels, const GifOptions& options = {});
bool WriteJpeg(const std::string& path, const Pixels& pixels, const JpegOptions& options = {});
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A placeable metafile drawn with filled shapes (no outline; ellipses are
// written as polygons), in logical
// units with (0, 0) at the top left. Its natural size is width x height
// pixels at 96 dots per inch when unitsPerInch is 96.
class WmfDrawing {
 public:
  WmfDrawing(int width, int height, int unitsPerInch = 96);
  // The placeable header's box, when it is to differ from the drawing's
  // window (0, 0, width, height).
  void HeaderBox(int left, int top, int right, int bottom) { box_ = {left, top, right, bottom}; }
  void Rectangle(int left, int top, int right, int bottom, uint32_t colour);
  void Ellipse(int left, int top, int right, int bottom, uint32_t colour);
  void Polygon(const std::vector<std::pair<int, int>>& points, uint32_t colour);
  std::vector<uint8_t> Encode() const;
  bool Write(const std::string& path) const;

 private:
  void SelectBrush(uint32_t colour);
  void Record(uint16_t function, const std::vector<uint16_t>& parameters);

  int width_;
  int height_;
  int unitsPerInch_;
  std::array<int, 4> box_;
  std::vector<uint16_t> records_;
  uint32_t largestRecord_ = 0;
  int brushSlot_ = 0;  // 0: none yet; else the table slot of the selected brush
};

}  // namespace imaging::writers
