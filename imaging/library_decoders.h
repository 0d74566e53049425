// The kinds read through their own libraries: PNG (an animated one's first
// frame), WebP (still or animated: the first frame), HEIF/HEIC and AVIF
// (the primary image, its rotation, mirror and crop applied), TIFF (the
// first page). What comes out is as every reader's: 8-bit RGBA with
// straight alpha, upright, in sRGB (an embedded colour profile applied),
// 16-bit and 10/12-bit samples rounded to 8.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/picture.h"
#include "imaging/readers.h"

namespace imaging {

struct LibraryPicture {
  // At least the size `fit` asks for where the library can decode smaller
  // (or reduce while it decodes), at the picture's own size otherwise.
  Pixels pixels;
  // The picture's own size, upright.
  int uprightWidth = 0;
  int uprightHeight = 0;
};

// `fit` null: the picture at its own size. A header claiming more than the
// limits of picture.h is refused (kTooLarge) before anything is allocated
// for the pixels; a broken or cut file is kBroken; `cancelled` turning true
// gives kCancelled.
Loaded<LibraryPicture> DecodeLibraryKind(PictureKind kind, const uint8_t* data, size_t size, const Fit* fit,
                                         const std::atomic<bool>* cancelled = nullptr);
// The same from a file: PNG and TIFF are read a piece at a time, so a large
// file never lies in memory whole.
Loaded<LibraryPicture> LoadLibraryKind(PictureKind kind, const std::string& path, const Fit* fit,
                                       const std::atomic<bool>* cancelled = nullptr);

}  // namespace imaging
