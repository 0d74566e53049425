// Random bytes as a JPEG, PNG, WebP or TIFF for the orientation readers:
// they must read nothing beyond the bytes and answer 1 to 8. The input is
// given as it is and behind each container's signature, so that the
// fuzzer's bytes reach the chunk and directory walks at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/exif_orientation.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckOne(const std::vector<uint8_t>& bytes) {
  const int orientation = imaging::ReadStoredOrientation(bytes.data(), bytes.size());
  Check(orientation >= 1 && orientation <= 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckOne(std::vector<uint8_t>(data, data + size));
  const std::vector<std::vector<uint8_t>> signatures = {
      {0xFF, 0xD8},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
      {'I', 'I', 42, 0},
      {'M', 'M', 0, 42},
  };
  for (const auto& signature : signatures) {
    std::vector<uint8_t> bytes = signature;
    bytes.insert(bytes.end(), data, data + size);
    CheckOne(bytes);
  }
  return 0;
}
