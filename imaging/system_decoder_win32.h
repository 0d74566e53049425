// PNG, WebP, HEIF/HEIC/AVIF and TIFF on Windows, through the codecs the
// Windows Imaging Component has: PNG and TIFF are built in, WebP, HEIF and
// AVIF come with Windows' extensions for them (a system without one gives
// LoadFailure::kNoCodec). Each picture comes out upright (its Exif or TIFF
// orientation applied; a HEIF's own transforms are its codec's), in sRGB
// (an embedded profile converted by the system's colour management) and
// reduced in the decode where it is much larger than it is shown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/picture.h"
#include "imaging/readers.h"

namespace imaging {

// Decodes `data` to the size `fit` gives for its upright size.
LoadResult LoadWithSystemCodec(PictureKind kind, const uint8_t* data, size_t size, const Fit& fit,
                               const std::atomic<bool>* cancelled);

// The largest whole number by which a width x height picture may be
// reduced (its sides divided and rounded up) and still be at least
// neededWidth x neededHeight; nullopt when the picture exceeds the limits,
// which every codec here holds whole while it decodes.
std::optional<int> ChooseBlockReduction(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight);

// At its own size, upright and in sRGB.
Loaded<Pixels> DecodeWithSystemCodec(PictureKind kind, const uint8_t* data, size_t size);

}  // namespace imaging
