// The placeable header of a metafile, read the same way by every system's
// decoder.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/wmf_decoder.h"

namespace imaging {

// Mirrored boxes count by their absolute size: 2880 units at 1440 per inch give 192 pixels.
// unitsPerInch must not be zero, which ReadPlaceableBox ensures.
int PlaceableBox::NaturalWidth() const {
  return std::max(1, int(std::lround(std::abs(right - left) * 96.0 / unitsPerInch)));
}
int PlaceableBox::NaturalHeight() const {
  return std::max(1, int(std::lround(std::abs(bottom - top) * 96.0 / unitsPerInch)));
}

std::optional<PlaceableBox> ReadPlaceableBox(const uint8_t* data, size_t size) {
  if (size < 22 || data[0] != 0xD7 || data[1] != 0xCD || data[2] != 0xC6 || data[3] != 0x9A) return std::nullopt;
  // Coordinates are signed, so the bytes F6 FF read as -10; the units per inch below are read
  // unsigned.
  const auto s16 = [&](size_t at) { return int(int16_t(uint16_t(data[at] | data[at + 1] << 8))); };
  const PlaceableBox box{s16(6), s16(8), s16(10), s16(12), int(uint16_t(data[14] | data[15] << 8))};
  if (box.unitsPerInch == 0 || box.left == box.right || box.top == box.bottom) return std::nullopt;
  return box;
}

}  // namespace imaging
