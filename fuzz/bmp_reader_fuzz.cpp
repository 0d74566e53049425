// Random bytes through our own BMP reader: nothing read outside the bytes,
// no crash; a bitmap that decodes is whole, within the limits, and of the
// size its header announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = imaging::DecodeBmp(data, size);
  if (!decoded) return 0;
  if (!imaging::WithinLimits(decoded->width, decoded->height)) __builtin_trap();
  if (decoded->rgba.size() != size_t(decoded->width) * size_t(decoded->height) * 4) __builtin_trap();
  const auto announced = imaging::BmpHeaderSize(data, size);
  if (!announced || announced->width != decoded->width || std::llabs(announced->height) != decoded->height)
    __builtin_trap();
  return 0;
}
