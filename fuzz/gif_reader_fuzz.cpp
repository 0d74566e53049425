// Random bytes through our own GIF reader: nothing read outside the bytes,
// no crash; a first frame that decodes is whole and within the limits.
#include <cstddef>
#include <cstdint>

#include "imaging/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = imaging::DecodeGif(data, size);
  if (!decoded) return 0;
  if (!imaging::WithinLimits(decoded->width, decoded->height)) __builtin_trap();
  if (decoded->rgba.size() != size_t(decoded->width) * size_t(decoded->height) * 4) __builtin_trap();
  return 0;
}
