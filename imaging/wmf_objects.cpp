#include "imaging/wmf_objects.h"
#include "imaging/wmf_records.h"
#include "toolkit/little_endian.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace imaging {
namespace {

constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;
// Slot numbers are 16-bit, and 0xFFFF stays free to name no object.
constexpr size_t kMostObjects = 0xFFFF;
constexpr uint16_t kNoObject = 0xFFFF;

using toolkit::Le16;
using toolkit::Le32;
using toolkit::SetLe16;
using toolkit::SetLe32;

bool Creates(uint32_t function) {
  switch (function) {
    case wmf::kCreatePenIndirect:
    case wmf::kCreateBrushIndirect:
    case wmf::kCreateFontIndirect:
    case wmf::kCreatePalette:
    case wmf::kCreatePatternBrush:
    case wmf::kDibCreatePatternBrush:
    case wmf::kCreateRegion:
      return true;
    default:
      return false;
  }
}

// How many of a record's first parameters are slot numbers.
int SlotParameters(uint32_t function) {
  switch (function) {
    case wmf::kSelectObject:
    case wmf::kSelectPalette:
    case wmf::kSelectClipRegion:
    case wmf::kPaintRegion:
    case wmf::kInvertRegion:
      return 1;
    case wmf::kFillRegion:   // region, brush
    case wmf::kFrameRegion:  // region, brush, ...
      return 2;
    default:
      return 0;
  }
}

}  // namespace

bool MetafileRecordsAreWhole(const std::vector<uint8_t>& file) {
  const bool placeable = file.size() >= 4 && Le32(file.data()) == 0x9AC6CDD7;
  const size_t header = placeable ? kPlaceableSize : 0;
  if (file.size() < header + kHeaderSize) return false;
  const size_t headerWords = Le16(&file[header + 2]);
  if (headerWords < 9 || header + headerWords * 2 > file.size()) return false;
  size_t at = header + headerWords * 2;
  // A few bytes after the last record (padding some writers leave) are no
  // record.
  while (at + 6 <= file.size()) {
    const uint64_t words = Le32(&file[at]);
    const uint32_t function = Le16(&file[at + 4]);
    if (words < 3 || words * 2 > file.size() - at) return false;
    if (function == wmf::kEof) return true;  // the end record: what follows is not played
    const size_t parameters = size_t(words) - 3;  // in words
    const auto parameter = [&](size_t i) { return size_t(Le16(&file[at + 6 + i * 2])); };
    if (function == wmf::kPolygon || function == wmf::kPolyline) {  // count, then x,y pairs
      if (parameters < 1 || 1 + 2 * parameter(0) > parameters) return false;
    } else if (function == wmf::kPolyPolygon) {  // polygons, their counts, then the points
      if (parameters < 1) return false;
      const size_t polygons = parameter(0);
      if (1 + polygons > parameters) return false;
      size_t points = 0;
      for (size_t i = 0; i < polygons; ++i) points += parameter(1 + i);
      if (1 + polygons + 2 * points > parameters) return false;
    }
    at += size_t(words) * 2;
  }
  return true;
}

std::vector<uint8_t> KeepEveryMetafileObject(const std::vector<uint8_t>& file) {
  const bool placeable = file.size() >= 4 && Le32(file.data()) == 0x9AC6CDD7;
  const size_t header = placeable ? kPlaceableSize : 0;
  if (file.size() < header + kHeaderSize) return file;
  const size_t headerWords = Le16(&file[header + 2]);
  if (headerWords < 9 || header + headerWords * 2 > file.size()) return file;

  std::vector<uint8_t> out(file.begin(), file.begin() + long(header + headerWords * 2));
  // The file's own table: for each slot the object in it (its number in
  // the order of creation), or none.
  std::vector<std::optional<size_t>> table;
  size_t created = 0;
  bool changed = false;
  size_t at = header + headerWords * 2;
  while (at + 6 <= file.size()) {
    const uint64_t words = Le32(&file[at]);
    const uint32_t function = Le16(&file[at + 4]);
    if (words < 3 || words * 2 > file.size() - at) break;
    const size_t size = size_t(words) * 2;
    if (function == wmf::kEof) break;  // the end; it and whatever follows are copied as they are
    if (function == wmf::kDeleteObject) {  // the slot is free in the file's table, the object stays
      if (size >= 8) {
        const size_t slot = Le16(&file[at + 6]);
        if (slot < table.size()) table[slot].reset();
      }
      changed = true;
      at += size;
      continue;
    }
    const size_t start = out.size();
    out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + size));
    if (Creates(function)) {
      size_t slot = 0;
      while (slot < table.size() && table[slot]) ++slot;
      if (slot == table.size()) table.emplace_back();
      table[slot] = created++;
      if (created > kMostObjects) return file;
    }
    for (int i = 0; i < SlotParameters(function); ++i) {
      const size_t offset = start + 6 + size_t(i) * 2;
      if (offset + 2 > start + size) break;
      const size_t slot = Le16(&out[offset]);
      const uint32_t object = slot < table.size() && table[slot] ? uint32_t(*table[slot]) : kNoObject;
      if (object != slot) changed = true;
      SetLe16(&out[offset], object);
    }
    at += size;
  }
  if (!changed) return file;
  out.insert(out.end(), file.begin() + long(at), file.end());
  // The header's size in words and its table size.
  const size_t totalWords = (out.size() - header) / 2;
  SetLe32(&out[header + 6], uint32_t(totalWords));
  SetLe16(&out[header + 10], uint32_t(std::max<size_t>(created, Le16(&file[header + 10]))));
  return out;
}

}  // namespace imaging
