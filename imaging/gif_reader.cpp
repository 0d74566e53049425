// A GIF reader of our own, for the first frame: SDL2_image 2.6 frees a
// pointer it never allocated on some corrupt LZW data (one changed byte is
// enough), which would end the show. Every read here is checked against the
// end of the data; a code the table does not hold ends the frame.
//
// The frame is drawn at its place on the logical screen; pixels outside it
// and pixels of the transparent colour have alpha 0.
#include <algorithm>
#include <array>

#include "imaging/readers.h"
#include "toolkit/little_endian.h"

namespace imaging {
namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t count) const { return count <= size_ - at_; }
  uint8_t Byte() { return data_[at_++]; }
  uint32_t Le16() {
    const uint32_t value = toolkit::Le16(data_ + at_);
    at_ += 2;
    return value;
  }
  void Skip(size_t count) { at_ += count; }
  // Appends the data of a chain of sub-blocks, as far as the file has it: a
  // file cut after the frame's last pixel still shows.
  void ReadSubBlocks(std::vector<uint8_t>& out) {
    while (Has(1)) {
      const size_t claimed = Byte();
      const size_t length = std::min(claimed, size_ - at_);
      if (length == 0) return;
      out.insert(out.end(), data_ + at_, data_ + at_ + length);
      Skip(length);
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

using Palette = std::vector<std::array<uint8_t, 3>>;

bool ReadPalette(Reader& in, uint8_t packed, Palette& palette) {
  const size_t entries = size_t(2) << (packed & 7);
  if (!in.Has(entries * 3)) return false;
  palette.resize(entries);
  for (auto& colour : palette)
    for (uint8_t& channel : colour) channel = in.Byte();
  return true;
}

// Variable-length LZW codes of 3 to 12 bits, least significant bit first.
// Returns the colour indexes, at most `count` of them.
std::vector<uint8_t> Decompress(const std::vector<uint8_t>& data, int minimumCodeSize, size_t count) {
  const int clear = 1 << minimumCodeSize, end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), first(4096);
  std::vector<uint8_t> stack;
  for (int code = 0; code < clear; ++code) suffix[size_t(code)] = first[size_t(code)] = uint8_t(code);
  std::vector<uint8_t> out;
  out.reserve(count);
  int codeSize = minimumCodeSize + 1, next = end + 1, previous = -1;
  uint32_t bits = 0;
  int filled = 0;
  size_t at = 0;
  while (out.size() < count) {
    while (filled < codeSize && at < data.size()) {
      bits |= uint32_t(data[at++]) << filled;
      filled += 8;
    }
    if (filled < codeSize) break;  // the data ended without an end code
    const int code = int(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    filled -= codeSize;
    if (code == clear) {
      codeSize = minimumCodeSize + 1, next = end + 1, previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      if (code >= clear) break;  // the first code after a clear must be a colour
      out.push_back(uint8_t(code));
      previous = code;
      continue;
    }
    if (code > next || (code == next && next >= 4096)) break;  // not in the table: corrupt
    // Spell out the code's string (for the code being defined right now, the
    // previous string and its own first byte), last byte first.
    int walk = code == next ? previous : code;
    stack.clear();
    if (code == next) stack.push_back(first[size_t(previous)]);
    while (walk >= clear) {
      stack.push_back(suffix[size_t(walk)]);
      walk = prefix[size_t(walk)];
    }
    stack.push_back(uint8_t(walk));
    for (auto byte = stack.rbegin(); byte != stack.rend() && out.size() < count; ++byte) out.push_back(*byte);
    if (next < 4096) {
      prefix[size_t(next)] = uint16_t(previous);
      suffix[size_t(next)] = stack.back();  // the first byte of this code's string
      first[size_t(next)] = first[size_t(previous)];
      ++next;
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    previous = code;
  }
  return out;
}

}  // namespace

std::optional<Pixels> DecodeGif(const uint8_t* data, size_t size) {
  Reader in(data, size);
  if (!in.Has(13)) return std::nullopt;
  in.Skip(6);  // "GIF87a" or "GIF89a", checked by the caller
  const uint32_t screenWidth = in.Le16(), screenHeight = in.Le16();
  const uint8_t screenPacked = in.Byte();
  in.Skip(2);  // background colour, aspect ratio
  Palette global;
  if ((screenPacked & 0x80) && !ReadPalette(in, screenPacked, global)) return std::nullopt;

  int transparent = -1;
  for (;;) {
    if (!in.Has(1)) return std::nullopt;
    const uint8_t block = in.Byte();
    if (block == 0x21) {  // extension: only the graphic control block matters
      if (!in.Has(1)) return std::nullopt;
      const uint8_t label = in.Byte();
      std::vector<uint8_t> body;
      in.ReadSubBlocks(body);
      if (label == 0xF9 && body.size() >= 4) transparent = (body[0] & 1) ? body[3] : -1;
      continue;
    }
    if (block != 0x2C) return std::nullopt;  // the trailer or garbage before any frame
    break;
  }

  if (!in.Has(9)) return std::nullopt;
  const uint32_t left = in.Le16(), top = in.Le16(), width = in.Le16(), height = in.Le16();
  const uint8_t packed = in.Byte();
  Palette local;
  if ((packed & 0x80) && !ReadPalette(in, packed, local)) return std::nullopt;
  const Palette& palette = (packed & 0x80) ? local : global;
  const int64_t canvasWidth = std::max<int64_t>(screenWidth, int64_t(left) + width);
  const int64_t canvasHeight = std::max<int64_t>(screenHeight, int64_t(top) + height);
  if (width == 0 || height == 0 || canvasWidth > kMaxPictureSide || canvasHeight > kMaxPictureSide ||
      canvasWidth * canvasHeight > kMaxPictureArea)
    return std::nullopt;

  if (!in.Has(1)) return std::nullopt;
  const int minimumCodeSize = in.Byte();
  if (minimumCodeSize < 1 || minimumCodeSize > 11) return std::nullopt;
  std::vector<uint8_t> compressed;
  in.ReadSubBlocks(compressed);
  const size_t count = size_t(width) * height;
  const std::vector<uint8_t> indexes = Decompress(compressed, minimumCodeSize, count);
  if (indexes.size() < count) return std::nullopt;  // a frame with its lower part missing

  Pixels pixels{int(canvasWidth), int(canvasHeight), std::vector<uint8_t>(size_t(canvasWidth) * canvasHeight * 4, 0)};
  // Interlaced frames store rows 0, 8, 16, ... then 4, 12, ... then 2, 6,
  // ... then the odd rows.
  std::vector<uint32_t> rowOrder;
  rowOrder.reserve(height);
  if (packed & 0x40) {
    for (const auto& [start, step] : {std::pair(0u, 8u), std::pair(4u, 8u), std::pair(2u, 4u), std::pair(1u, 2u)})
      for (uint32_t y = start; y < height; y += step) rowOrder.push_back(y);
  } else {
    for (uint32_t y = 0; y < height; ++y) rowOrder.push_back(y);
  }
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* source = &indexes[size_t(row) * width];
    uint8_t* target = &pixels.rgba[((size_t(top) + rowOrder[row]) * size_t(canvasWidth) + left) * 4];
    for (uint32_t x = 0; x < width; ++x, target += 4) {
      const uint8_t index = source[x];
      if (int(index) == transparent) continue;
      // An index beyond the palette shows black, as other viewers do.
      if (index < palette.size()) std::copy(palette[index].begin(), palette[index].end(), target);
      target[3] = 255;
    }
  }
  return pixels;
}

}  // namespace imaging
