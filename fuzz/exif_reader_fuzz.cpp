// Random bytes through our own Exif readers, as a JPEG's markers and as the
// bare Exif block of PNG and WebP: nothing read outside the bytes, and the
// orientation is always one of the eight.
#include <cstddef>
#include <cstdint>

#include "imaging/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int jpeg = imaging::ReadExifOrientation(data, size);
  const int block = imaging::ReadTiffOrientation(data, size);
  if (jpeg < 1 || jpeg > 8 || block < 1 || block > 8) __builtin_trap();
  return 0;
}
