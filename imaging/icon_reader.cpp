// ICO and CUR files: a directory of images, of which the first is read.
// Each image is a bitmap without its file header, so it is given one and
// read by the BMP reader; the mask that follows its pixels makes the
// transparent ones.
#include <cstring>
#include <vector>

#include "imaging/readers.h"
#include "toolkit/little_endian.h"

namespace imaging {
namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kDirectoryEntry = 16;
constexpr size_t kFileHeaderSize = 14;

using toolkit::Le16;
using toolkit::Le32;

}  // namespace

bool IsIconFile(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kDirectoryHeader + kDirectoryEntry) return false;
  const uint32_t type = Le16(data + 2);
  return Le16(data) == 0 && (type == 1 || type == 2) && Le16(data + 4) >= 1;
}

std::optional<IconImage> DecodeIcon(const uint8_t* data, size_t size) {
  if (!IsIconFile(data, size)) return std::nullopt;
  const bool pointer = Le16(data + 2) == 2;
  const uint8_t* entry = data + kDirectoryHeader;
  const uint32_t length = Le32(entry + 8), offset = Le32(entry + 12);
  if (offset >= size || length > size - offset || length < 40) return std::nullopt;
  const uint8_t* dib = data + offset;
  const uint32_t headerSize = Le32(dib);
  if (headerSize < 40 || headerSize > length) return std::nullopt;
  const int64_t width = int32_t(Le32(dib + 4));
  const int64_t storedHeight = int32_t(Le32(dib + 8));
  const uint32_t bits = Le16(dib + 14);
  if (width <= 0 || storedHeight <= 0 || storedHeight % 2 != 0 || Le32(dib + 16) != 0) return std::nullopt;
  const int64_t height = storedHeight / 2;
  if (!WithinLimits(width, height)) return std::nullopt;
  uint32_t colours = Le32(dib + 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  if (bits > 8) colours = 0;
  const uint64_t pixelOffset = uint64_t(headerSize) + uint64_t(colours) * 4;
  const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t maskRow = (uint64_t(width) + 31) / 32 * 4;
  const uint64_t maskOffset = pixelOffset + rowBytes * uint64_t(height);
  if (maskOffset + maskRow * uint64_t(height) > length) return std::nullopt;

  // The colours as a BMP file of the image's own height.
  std::vector<uint8_t> bmp(kFileHeaderSize + size_t(maskOffset));
  bmp[0] = 'B';
  bmp[1] = 'M';
  toolkit::SetLe32(&bmp[2], uint32_t(bmp.size()));
  toolkit::SetLe32(&bmp[10], uint32_t(kFileHeaderSize + pixelOffset));
  std::memcpy(&bmp[kFileHeaderSize], dib, size_t(maskOffset));
  toolkit::SetLe32(&bmp[kFileHeaderSize + 8], uint32_t(height));
  auto pixels = DecodeBmp(bmp.data(), bmp.size());
  if (!pixels || pixels->width != width || pixels->height != height) return std::nullopt;

  // Mask rows are stored bottom-up like the colours; a set bit is transparent.
  const uint8_t* mask = dib + maskOffset;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = mask + maskRow * uint64_t(height - 1 - y);
    for (int64_t x = 0; x < width; ++x) {
      if ((row[x / 8] >> (7 - x % 8)) & 1) pixels->rgba[size_t(y * width + x) * 4 + 3] = 0;
    }
  }
  IconImage image{std::move(*pixels)};
  if (pointer) {
    image.hotX = int(Le16(entry + 4));
    image.hotY = int(Le16(entry + 6));
  }
  return image;
}

}  // namespace imaging
