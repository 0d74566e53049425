// Random bytes as a metafile for the object table's rewrite: it must read
// nothing beyond the file, never make the file longer, keep every record
// but DELETEOBJECT, and leave its own output as it is (one rewrite is
// enough); and for the check of its records, which must read nothing beyond
// the file either, and find the rewrite of a whole file whole. The input is
// given once bare and once behind a placeable header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/wmf_objects.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckOne(const std::vector<uint8_t>& file) {
  const std::vector<uint8_t> once = imaging::KeepEveryMetafileObject(file);
  Check(once.size() <= file.size());
  Check(imaging::KeepEveryMetafileObject(once) == once);
  if (imaging::MetafileRecordsAreWhole(file)) Check(imaging::MetafileRecordsAreWhole(once));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bare(data, data + size);
  CheckOne(bare);
  std::vector<uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
  placeable.resize(22, 0);
  placeable.insert(placeable.end(), data, data + size);
  CheckOne(placeable);
  return 0;
}
