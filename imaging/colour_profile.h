// Colours as their maker saw them: a picture that carries an ICC profile
// (or, in PNG and HEIF, the primaries and curve of its colour space) is
// turned into sRGB, the colours the show's screen is taken to have. A
// picture without one is sRGB already. A profile that cannot be read, or
// that is for other colours than the pixels have, leaves them as they are:
// an odd profile never costs the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/picture.h"

namespace imaging {

// RGBA pixels (straight alpha, kept as it is) from the colours of `profile`
// (an RGB or grey ICC profile) into sRGB, in place. True when they were
// converted.
bool ConvertToSrgb(Pixels& pixels, const uint8_t* profile, size_t size);
inline bool ConvertToSrgb(Pixels& pixels, const std::vector<uint8_t>& profile) {
  return !profile.empty() && ConvertToSrgb(pixels, profile.data(), profile.size());
}

// CMYK rows through a CMYK profile into opaque sRGB RGBA. `inverted`: the
// ink is stored as 255 - amount (Adobe's JPEGs).
class CmykConverter {
 public:
  // nullptr when the profile cannot be read or is no CMYK profile.
  static std::unique_ptr<CmykConverter> Make(const uint8_t* profile, size_t size, bool inverted);
  ~CmykConverter();
  CmykConverter(const CmykConverter&) = delete;
  CmykConverter& operator=(const CmykConverter&) = delete;
  // `width` pixels of 4 bytes; `cmyk` and `rgba` may be the same row.
  void Row(const uint8_t* cmyk, uint8_t* rgba, int width);

 private:
  explicit CmykConverter(void* transform) : transform_(transform) {}
  void* transform_;
  std::vector<uint8_t> scratch_;
};

// An RGB colour space given by its white point and primaries (CIE xy) and
// one tone curve: gamma > 0 is a pure power (stored = linear ^ (1 / gamma),
// as PNG's gAMA says it with 1 / gamma), 0 the sRGB curve, -1 BT.709's.
// Made into an ICC profile for ConvertToSrgb; empty when it cannot be.
struct Chromaticities {
  double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};
inline constexpr Chromaticities kSrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
std::vector<uint8_t> ProfileFromChromaticities(const Chromaticities& space, double gamma);

}  // namespace imaging
