// A BMP reader of our own. Every size and offset comes from the file, so
// each is checked against the data's end before it is used, and the
// picture's size against the limits before the pixels are allocated.
//
// Headers: the OS/2 1.x core header (12 bytes, 16-bit sizes, 3-byte palette
// entries), OS/2 2.x headers (16 to 64 bytes) and the Windows info headers
// (40 bytes and the later 52, 56, 108 and 124 byte versions, whose colour
// masks sit inside the header). Rows are stored bottom-up, or top-down when
// a Windows header gives a negative height.
#include <algorithm>
#include <array>

#include "imaging/readers.h"
#include "toolkit/little_endian.h"

namespace imaging {
namespace {

constexpr size_t kFileHeaderSize = 14;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

using toolkit::Le16;
using toolkit::Le32;

struct Header {
  int64_t width = 0;
  int64_t height = 0;  // always positive; topDown says how rows are stored
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kRgb;
  uint32_t coloursUsed = 0;
  size_t paletteOffset = 0;  // from the start of the file
  size_t paletteEntrySize = 4;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
  bool hasMasks = false;
};

std::optional<Header> ReadHeader(const uint8_t* data, size_t size) {
  if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const uint8_t* info = data + kFileHeaderSize;
  const uint32_t infoSize = Le32(info);
  Header header;
  if (infoSize == 12) {
    if (size < kFileHeaderSize + 12) return std::nullopt;
    header.width = Le16(info + 4);
    header.height = Le16(info + 6);
    header.bits = int(Le16(info + 10));
    header.paletteEntrySize = 3;
    header.paletteOffset = kFileHeaderSize + 12;
    return header;
  }
  if (infoSize < 16 || infoSize > size - kFileHeaderSize) return std::nullopt;
  header.width = int32_t(Le32(info + 4));
  const int64_t height = int32_t(Le32(info + 8));
  header.topDown = height < 0;
  header.height = height < 0 ? -height : height;
  header.bits = int(Le16(info + 14));
  if (infoSize >= 20) header.compression = Le32(info + 16);
  if (infoSize >= 36) header.coloursUsed = Le32(info + 32);
  header.paletteOffset = kFileHeaderSize + infoSize;
  // OS/2 2.x headers (64 bytes, or cut to 16) number their compressions
  // differently: 3 is Huffman coding there, 4 a 24-bit RLE; neither is read.
  const bool os2 = infoSize < 40 || infoSize == 64;
  if (os2 && header.compression > kRle4) return std::nullopt;
  if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
    const size_t count = header.compression == kAlphaBitFields ? 4 : 3;
    // A 40-byte header is followed by the masks; later versions hold them.
    const size_t at = infoSize >= 52 ? kFileHeaderSize + 40 : header.paletteOffset;
    if (infoSize < 52) header.paletteOffset += count * 4;
    if (at + count * 4 > size) return std::nullopt;
    for (size_t i = 0; i < count; ++i) header.masks[i] = Le32(data + at + i * 4);
    if (infoSize >= 56) header.masks[3] = Le32(data + kFileHeaderSize + 52);
    header.hasMasks = true;
  }
  return header;
}

// A colour channel under a mask, widened to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t maximum = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    maximum = uint64_t(mask) >> shift;
  }
  uint8_t Of(uint32_t pixel) const {
    if (maximum == 0) return 0;
    return uint8_t(((uint64_t(pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
  }
};

class Canvas {
 public:
  Canvas(const Header& header, bool cleared)
      : width_(int(header.width)), height_(int(header.height)), topDown_(header.topDown) {
    pixels_.width = width_;
    pixels_.height = height_;
    pixels_.rgba.assign(size_t(width_) * size_t(height_) * 4, 0);
    if (!cleared)
      for (size_t i = 3; i < pixels_.rgba.size(); i += 4) pixels_.rgba[i] = 255;
  }
  // The output row of the file's row `fileRow`.
  uint8_t* Row(int64_t fileRow) {
    const int64_t y = topDown_ ? fileRow : height_ - 1 - fileRow;
    return &pixels_.rgba[size_t(y) * size_t(width_) * 4];
  }
  Pixels Take() { return std::move(pixels_); }

 private:
  int width_;
  int height_;
  bool topDown_;
  Pixels pixels_;
};

using Palette = std::vector<std::array<uint8_t, 3>>;

Palette ReadPalette(const uint8_t* data, size_t size, const Header& header, size_t pixelOffset) {
  Palette palette;
  if (header.bits > 8) return palette;
  size_t count = size_t(1) << header.bits;
  if (header.coloursUsed > 0 && header.coloursUsed < count) count = header.coloursUsed;
  // Some writers store fewer entries than the bit depth allows and leave
  // the count 0: the palette ends where the pixels begin.
  const size_t end = std::min(size, std::max(pixelOffset, header.paletteOffset));
  const size_t available = end > header.paletteOffset ? (end - header.paletteOffset) / header.paletteEntrySize : 0;
  count = std::min(count, available);
  palette.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + header.paletteOffset + i * header.paletteEntrySize;
    palette[i] = {entry[2], entry[1], entry[0]};
  }
  return palette;
}

void PutIndex(uint8_t* out, const Palette& palette, unsigned index) {
  // An index beyond the palette shows black, as other viewers do.
  if (index < palette.size()) std::copy(palette[index].begin(), palette[index].end(), out);
  out[3] = 255;
}

std::optional<Pixels> DecodeUncompressed(const uint8_t* data, size_t size, const Header& header, size_t offset,
                                         const Palette& palette) {
  const int64_t width = header.width;
  const int64_t rowBytes = (width * header.bits + 31) / 32 * 4;
  const int64_t lastRowBytes = (width * header.bits + 7) / 8;  // the last row may lack its padding
  if (int64_t(offset) + rowBytes * (header.height - 1) + lastRowBytes > int64_t(size)) return std::nullopt;
  const uint32_t defaultRed = header.bits == 16 ? 0x7C00 : 0xFF0000;
  const uint32_t defaultGreen = header.bits == 16 ? 0x03E0 : 0x00FF00;
  const uint32_t defaultBlue = header.bits == 16 ? 0x001F : 0x0000FF;
  const Channel red(header.hasMasks ? header.masks[0] : defaultRed);
  const Channel green(header.hasMasks ? header.masks[1] : defaultGreen);
  const Channel blue(header.hasMasks ? header.masks[2] : defaultBlue);
  // Uncompressed 32-bit pixels carry a fourth byte that may be alpha.
  const Channel alpha(header.hasMasks ? header.masks[3] : header.bits == 32 ? 0xFF000000u : 0);
  Canvas canvas(header, false);
  bool anyAlpha = false;
  for (int64_t row = 0; row < header.height; ++row) {
    const uint8_t* in = data + offset + row * rowBytes;
    uint8_t* out = canvas.Row(row);
    for (int64_t x = 0; x < width; ++x, out += 4) {
      switch (header.bits) {
        case 1:
        case 4:
        case 8: {
          const int64_t bit = x * header.bits;
          const unsigned index = (in[bit / 8] >> (8 - header.bits - bit % 8)) & ((1u << header.bits) - 1);
          PutIndex(out, palette, index);
          break;
        }
        case 24:
          out[0] = in[x * 3 + 2], out[1] = in[x * 3 + 1], out[2] = in[x * 3];
          break;
        default: {
          const uint32_t pixel = header.bits == 16 ? Le16(in + x * 2) : Le32(in + x * 4);
          out[0] = red.Of(pixel), out[1] = green.Of(pixel), out[2] = blue.Of(pixel);
          if (alpha.mask != 0) {
            out[3] = alpha.Of(pixel);
            anyAlpha = anyAlpha || out[3] != 0;
          }
          break;
        }
      }
    }
  }
  Pixels pixels = canvas.Take();
  // A fourth byte that is 0 everywhere is padding, not a fully clear picture.
  if (alpha.mask != 0 && !anyAlpha)
    for (size_t i = 3; i < pixels.rgba.size(); i += 4) pixels.rgba[i] = 255;
  return pixels;
}

// Run-length coded rows, bottom-up: (count, index) runs, and escapes after
// a zero count: 0 ends a row, 1 the bitmap, 2 moves by (dx, dy), anything
// larger is that many literal pixels padded to a 16-bit boundary. Pixels
// the codes never reach stay clear.
std::optional<Pixels> DecodeRunLength(const uint8_t* data, size_t size, const Header& header, size_t offset,
                                      const Palette& palette) {
  const bool four = header.compression == kRle4;
  Canvas canvas(header, true);
  int64_t x = 0, y = 0;
  size_t at = offset;
  const auto put = [&](unsigned index) {
    if (x < header.width && y < header.height) PutIndex(canvas.Row(y) + x * 4, palette, index);
    ++x;
  };
  while (y < header.height) {
    if (at + 2 > size) return std::nullopt;  // cut before the picture was complete
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 2 > size) return std::nullopt;
      x += data[at], y += data[at + 1];
      at += 2;
    } else {
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > size) return std::nullopt;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned byte = data[at + (four ? i / 2 : i)];
        put(four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
      }
      at += bytes + bytes % 2;
    }
  }
  return canvas.Take();
}

}  // namespace

std::optional<AnnouncedSize> BmpHeaderSize(const uint8_t* data, size_t size) {
  // Only the sizes are read: the rest of a long header need not be there.
  if (size < kFileHeaderSize + 12 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const uint8_t* info = data + kFileHeaderSize;
  const uint32_t infoSize = Le32(info);
  if (infoSize == 12) return AnnouncedSize{Le16(info + 4), Le16(info + 6)};
  if (infoSize < 16) return std::nullopt;
  const int64_t height = int32_t(Le32(info + 8));
  return AnnouncedSize{int32_t(Le32(info + 4)), height < 0 ? -height : height};
}

std::optional<Pixels> DecodeBmp(const uint8_t* data, size_t size) {
  const auto header = ReadHeader(data, size);
  if (!header || !WithinLimits(header->width, header->height)) return std::nullopt;
  const int bits = header->bits;
  switch (header->compression) {
    case kRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
      break;
    case kRle8:
    case kRle4:
      // Run-length rows are always stored bottom-up.
      if (bits != (header->compression == kRle8 ? 8 : 4) || header->topDown) return std::nullopt;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (bits != 16 && bits != 32) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  // Where the pixels begin: the file header says so; a writer that left it
  // 0 put them right after the palette.
  size_t offset = Le32(data + 10);
  if (offset == 0) offset = header->paletteOffset + (bits <= 8 ? (size_t(1) << bits) * header->paletteEntrySize : 0);
  if (offset >= size) return std::nullopt;
  const Palette palette = ReadPalette(data, size, *header, offset);
  if (header->compression == kRle8 || header->compression == kRle4)
    return DecodeRunLength(data, size, *header, offset, palette);
  return DecodeUncompressed(data, size, *header, offset, palette);
}

}  // namespace imaging
