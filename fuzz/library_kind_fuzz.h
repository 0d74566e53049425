// One libFuzzer target per kind read through its library: random bytes as
// that kind, decoded at its own size and at a small shown size. Nothing may
// crash or read out of bounds, and what decodes must be a whole picture
// within the limits, its upright size given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/library_decoders.h"

namespace fuzz {

inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

inline void DecodeAs(imaging::PictureKind kind, const uint8_t* data, size_t size) {
  const imaging::Fit small = imaging::Fit::ToHeight(48);
  for (const imaging::Fit* fit : {static_cast<const imaging::Fit*>(nullptr), &small}) {
    const auto decoded = imaging::DecodeLibraryKind(kind, data, size, fit);
    if (!decoded) {
      Check(decoded.failure != imaging::LoadFailure::kNone);
      continue;
    }
    const imaging::Pixels& pixels = decoded->pixels;
    Check(imaging::WithinLimits(pixels.width, pixels.height));
    Check(pixels.rgba.size() == size_t(pixels.width) * size_t(pixels.height) * 4);
    Check(imaging::WithinLimits(decoded->uprightWidth, decoded->uprightHeight));
    if (fit == nullptr) Check(pixels.width == decoded->uprightWidth && pixels.height == decoded->uprightHeight);
  }
}

}  // namespace fuzz
