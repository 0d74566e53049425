// Walks the JPEG markers up to the image data, finds the APP1 Exif block and
// reads tag 0x0112 of its first directory (IFD0). Every offset comes from
// the file, so each one is checked against the block's end before use.
#include "imaging/exif_orientation.h"

#include <algorithm>
#include <cstring>

#include "toolkit/little_endian.h"

namespace imaging {
namespace {

// A view of a TIFF block in its own byte order; it does not own the bytes. U16 and U32 check
// nothing, so the caller must have covered the range with Has or a size test.
class TiffReader {
 public:
  TiffReader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), bigEndian_(bigEndian) {}
  // The offset is compared first, so the subtraction cannot wrap, and no sum of two file values is
  // formed that could overflow. With size 8, offset 6 and length 12, 12 <= 2 fails.
  bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
  uint32_t U16(size_t at) const { return bigEndian_ ? toolkit::Be16(data_ + at) : toolkit::Le16(data_ + at); }
  uint32_t U32(size_t at) const { return bigEndian_ ? toolkit::Be32(data_ + at) : toolkit::Le32(data_ + at); }

 private:
  const uint8_t* data_;
  size_t size_;
  bool bigEndian_;
};

// Offsets in the block count from its first byte, so `tiff` must point at the byte order mark. The
// 8-byte minimum covers the reads at 2 and 4 below.
int OrientationFromTiff(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  bool bigEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    bigEndian = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    bigEndian = true;
  else
    return 1;
  const TiffReader reader(tiff, size, bigEndian);
  if (reader.U16(2) != 42) return 1;
  const size_t directory = reader.U32(4);
  if (!reader.Has(directory, 2)) return 1;
  const size_t count = reader.U16(directory);
  for (size_t i = 0; i < count; ++i) {
    // Entries are 12 bytes after a 2-byte count: with the directory at 8 they start at 10, 22 and
    // so on. A count larger than the block holds ends at the check below.
    const size_t entry = directory + 2 + 12 * i;
    if (!reader.Has(entry, 12)) return 1;
    if (reader.U16(entry) != 0x0112) continue;
    constexpr uint32_t kShort = 3;
    // The first entry with this tag decides, even when it is malformed; no later one is tried.
    if (reader.U16(entry + 2) != kShort || reader.U32(entry + 4) < 1) return 1;
    // A 2-byte value sits at the front of the 4-byte value field in either byte order, so it is
    // read as U16. Reading U32 would give 6 as 0x60000 in a big-endian block.
    const uint32_t value = reader.U16(entry + 8);
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

}  // namespace

int ReadTiffOrientation(const uint8_t* data, size_t size) {
  if (data == nullptr) return 1;
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
  return OrientationFromTiff(data, size);
}

int ReadExifOrientation(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 1;
    const uint8_t marker = data[at + 1];
    // Moving on by one byte lets the next 0xFF serve as the marker's start, so FF FF E1 is read as
    // FF E1.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data or end: no Exif before it
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    // The length counts its own two bytes but not the marker. Below 2, `bodySize` would wrap; the
    // second test keeps the body inside the data.
    if (length < 2 || length > size - at - 2) return 1;
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // APP1 also carries other data such as XMP, so a block without the Exif mark is stepped over
    // and the walk goes on.
    if (marker == 0xE1 && bodySize >= sizeof kExif && std::equal(kExif, kExif + sizeof kExif, body))
      return OrientationFromTiff(body + sizeof kExif, bodySize - sizeof kExif);
    at += 2 + length;
  }
  return 1;
}

// Picks the container by its first bytes. The 12-byte minimum covers the WEBP mark at 8 to 11;
// whatever matches nothing goes to ReadExifOrientation, which answers 1 unless it starts as a
// JPEG.
int ReadStoredOrientation(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 12) return 1;
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::equal(kPng, kPng + sizeof kPng, data)) {
    // eXIf must come before the image data.
    for (size_t at = 8; at + 8 <= size;) {
      const size_t length = toolkit::Be32(data + at);
      if (length > size - at - 8) return 1;
      if (std::equal(data + at + 4, data + at + 8, "eXIf")) return OrientationFromTiff(data + at + 8, length);
      if (std::equal(data + at + 4, data + at + 8, "IDAT")) return 1;
      // A PNG chunk is a 4-byte length, a 4-byte name, the data and a 4-byte checksum, and the
      // length counts the data alone.
      at += 12 + length;
    }
    return 1;
  }
  if (std::equal(data, data + 4, "RIFF") && std::equal(data + 8, data + 12, "WEBP")) {
    for (size_t at = 12; at + 8 <= size;) {
      const size_t length = toolkit::Le32(data + at + 4);
      if (length > size - at - 8) return 1;
      if (std::equal(data + at, data + at + 4, "EXIF")) {
        // Some writers keep JPEG's "Exif\0\0" before the TIFF block.
        const uint8_t* body = data + at + 8;
        size_t bodySize = length;
        if (bodySize >= 6 && std::equal(body, body + 6, "Exif\0\0")) body += 6, bodySize -= 6;
        return OrientationFromTiff(body, bodySize);
      }
      // RIFF pads odd chunks to an even size without counting the pad: a length of 5 moves on by 8
      // + 5 + 1 = 14.
      at += 8 + length + (length & 1);
    }
    return 1;
  }
  if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) return OrientationFromTiff(data, size);
  return ReadExifOrientation(data, size);
}

Pixels ApplyExifOrientation(const Pixels& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int w = stored.width;
  const int h = stored.height;
  const bool turned = orientation >= 5;
  Pixels upright;
  upright.width = turned ? h : w;
  upright.height = turned ? w : h;
  upright.rgba.resize(stored.rgba.size());
  const uint8_t* in = stored.rgba.data();
  uint8_t* out = upright.rgba.data();
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      int sx = x, sy = y;
      // Finds the stored pixel (sx, sy) that belongs at the upright (x, y). For orientation 6 of a
      // 64 x 32 picture, upright (0, 0) takes stored (0, 31), the bottom left corner, and upright
      // (31, 0) takes stored (0, 0): a quarter turn clockwise.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      // Widening to size_t before multiplying keeps the byte offset of a large picture from
      // overflowing int.
      std::memcpy(out + (size_t(y) * upright.width + x) * 4, in + (size_t(sy) * w + sx) * 4, 4);
    }
  }
  return upright;
}

}  // namespace imaging
