// JPEG decoding with libjpeg-turbo directly: it can decode at 1/2, 1/4 or
// 1/8 of the size in a fraction of the time, which is all a screen needs of
// a camera's photo, and its header gives the size before anything is
// allocated.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/exif_orientation.h"
#include "imaging/picture.h"

namespace imaging {

struct JpegInfo {
  int width = 0;  // as stored in the file
  int height = 0;
  int orientation = 1;  // EXIF, 1 to 8
  int uprightWidth() const { return orientation >= 5 ? height : width; }
  int uprightHeight() const { return orientation >= 5 ? width : height; }
};

// The header's size and the EXIF orientation; nullopt when this is no JPEG.
std::optional<JpegInfo> ReadJpegInfo(const uint8_t* data, size_t size);

// The largest reduction (8, 4, 2 or 1) whose decoded size is still at least
// neededWidth x neededHeight, stepped up further while the decoded size
// would exceed the picture limits; nullopt when even 1/8 exceeds them.
std::optional<int> ChooseJpegScaleDenominator(int64_t width, int64_t height, int64_t neededWidth,
                                              int64_t neededHeight);

// Decodes at 1/denominator of the stored size (orientation not applied), in
// sRGB: an embedded ICC profile (APP2) is applied, CMYK ink included.
// nullopt for a broken or truncated file (a picture whose lower part is
// missing is not shown half grey), or when `cancelled` becomes true.
std::optional<Pixels> DecodeJpeg(const uint8_t* data, size_t size, int denominator,
                                 const std::atomic<bool>* cancelled = nullptr);

}  // namespace imaging
