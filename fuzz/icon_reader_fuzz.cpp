// Random bytes through our own ICO/CUR reader: nothing read outside the
// bytes, no crash; an image that decodes is whole and within the limits.
#include <cstddef>
#include <cstdint>

#include "imaging/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!imaging::IsIconFile(data, size)) return 0;
  const auto decoded = imaging::DecodeIcon(data, size);
  if (!decoded) return 0;
  const imaging::Pixels& pixels = decoded->pixels;
  if (!imaging::WithinLimits(pixels.width, pixels.height)) __builtin_trap();
  if (pixels.rgba.size() != size_t(pixels.width) * size_t(pixels.height) * 4) __builtin_trap();
  return 0;
}
