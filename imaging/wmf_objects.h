// A metafile's object table made safe to play: every object it creates
// keeps a slot of its own to the end, and the records that name a slot are
// renumbered to match. A brush deleted while a saved state still holds it
// is then the same brush when RESTOREDC brings that state back, on every
// player: libwmf would read the freed brush, GDI the handle that took its
// place. Nothing else in the file changes.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// `file` with or without its placeable header. A file whose records cannot
// be followed, or that creates more objects than one table can hold, comes
// back as it is.
std::vector<uint8_t> KeepEveryMetafileObject(const std::vector<uint8_t>& file);

// True when every record of `file` (with or without its placeable header)
// can be followed to the end record or the file's end: each at least a
// record's three words long, none running past the file, and the point
// counts of the polygon and line records within their own records. A file
// that fails is skipped whole, on every build, before it is played: GDI and
// libwmf each read such records their own way (GDI under Wine draws what
// comes before a forged size, or spins on a record of size 0).
bool MetafileRecordsAreWhole(const std::vector<uint8_t>& file);

}  // namespace imaging
