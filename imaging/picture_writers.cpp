/*
 * Builds complete picture files in memory as byte vectors, which the Write functions hand to
 * WriteBytes. Multi-byte fields outside the JPEG path go through Put16 and Put32, low byte first.
 * A GIF passes through Quantise, which keeps the exact colours or takes a palette from
 * MedianCutPalette and dithers with Nearest, then an optional row reordering, then Lzw. JPEG is
 * left to libjpeg. WmfDrawing instead gathers 16-bit records as shapes are drawn, in painting
 * order, and Encode wraps the records so far in headers without changing the drawing.
 */
#include "imaging/picture_writers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <jpeglib.h>

namespace imaging::writers {
namespace {

// Low byte first; bits above 16 are dropped, so callers may pass a wider value.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
// Low word first, which with Put16 gives four little-endian bytes: 0x11223344 goes out as 44 33 22
// 11.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// --- GIF palette: median cut over a 5-bit-per-channel histogram ---------

struct Box {
  std::vector<uint32_t> colours;  // 15-bit keys, each with a count in the histogram
};

// Starts with one box of all the colours used and keeps splitting until there are 256 boxes or
// none holds two colours; each box then becomes its average colour. At least one count must be
// non-zero, or the averaging divides by zero. Quantise calls it only once it has seen more than
// 256 colours.
std::vector<uint32_t> MedianCutPalette(const std::vector<uint32_t>& histogram) {
  std::vector<Box> boxes(1);
  for (uint32_t key = 0; key < histogram.size(); ++key)
    if (histogram[key] != 0) boxes[0].colours.push_back(key);
  // Channel 0 is red (bits 10 to 14), 1 green (5 to 9), 2 blue (0 to 4).
  const auto channel = [](uint32_t key, int c) { return (key >> (10 - 5 * c)) & 31; };
  while (boxes.size() < 256) {
    // Split the box with the widest channel range that can still be split.
    int best = -1, bestChannel = 0;
    uint32_t bestRange = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      // A box of one colour can't be divided, however many pixels it stands for.
      if (boxes[b].colours.size() < 2) continue;
      for (int c = 0; c < 3; ++c) {
        uint32_t lo = 31, hi = 0;
        for (uint32_t key : boxes[b].colours) lo = std::min(lo, channel(key, c)), hi = std::max(hi, channel(key, c));
        // Ties keep the earlier box and channel. Two distinct keys differ in some channel, so the
        // range finally chosen is at least 1.
        if (hi - lo > bestRange || best < 0) best = int(b), bestChannel = c, bestRange = hi - lo;
      }
    }
    if (best < 0) break;
    // This reference into boxes must not be used after the push_back below, which may move the
    // elements.
    auto& colours = boxes[size_t(best)].colours;
    std::sort(colours.begin(), colours.end(),
              [&](uint32_t a, uint32_t b) { return channel(a, bestChannel) < channel(b, bestChannel); });
    // Cut at the median of the pixel counts, not of the distinct colours.
    uint64_t total = 0, running = 0;
    for (uint32_t key : colours) total += histogram[key];
    size_t cut = 1;
    // Stopping one short of the end leaves at least one colour for the upper box. With counts 10,
    // 1, 1 the cut falls after the first colour (20 >= 12); with 1, 1, 10 half is never reached
    // and the cut stays at 2.
    for (size_t i = 0; i + 1 < colours.size(); ++i) {
      running += histogram[colours[i]];
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    // Copy the upper part before the resize discards it.
    Box upper{std::vector<uint32_t>(colours.begin() + long(cut), colours.end())};
    colours.resize(cut);
    boxes.push_back(std::move(upper));
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (uint32_t key : box.colours) {
      // Widens 5 bits to 8 so that 31 becomes 255 and 16 becomes 131, weighted by the pixels of
      // that colour.
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t(channel(key, c) * 255 / 31) * histogram[key];
      count += histogram[key];
    }
    palette.push_back(uint32_t(sum[0] / count) << 16 | uint32_t(sum[1] / count) << 8 | uint32_t(sum[2] / count));
  }
  return palette;
}

// Linear search by weighted squared distance; on a tie the lower index wins. The largest possible
// distance, 9 * 255 * 255 = 585225, is well below the starting value.
int Nearest(const std::vector<uint32_t>& palette, int r, int g, int b) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = r - int(palette[i] >> 16 & 255), dg = g - int(palette[i] >> 8 & 255), db = b - int(palette[i] & 255);
    // Green differences weigh most and red least.
    const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (distance < bestDistance) best = int(i), bestDistance = distance;
  }
  return best;
}

// Indexes into a palette of at most 256 colours.
std::vector<uint8_t> Quantise(const Pixels& pixels, std::vector<uint32_t>& palette) {
  const size_t count = size_t(pixels.width) * pixels.height;
  std::vector<uint32_t> exact;
  // Scanning stops as soon as a 257th colour turns up. A list of 256 or fewer therefore means that
  // the whole picture was looked at.
  for (size_t i = 0; i < count && exact.size() <= 256; ++i) {
    const uint32_t colour = ColourAt(pixels, int(i % pixels.width), int(i / pixels.width));
    if (std::find(exact.begin(), exact.end(), colour) == exact.end()) exact.push_back(colour);
  }
  std::vector<uint8_t> indexes(count);
  if (exact.size() <= 256) {
    palette = exact;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t colour = ColourAt(pixels, int(i % pixels.width), int(i / pixels.width));
      // The search can't miss, since the palette holds each colour of the picture, and the
      // position is at most 255, so it fits the byte.
      indexes[i] = uint8_t(std::find(palette.begin(), palette.end(), colour) - palette.begin());
    }
    return indexes;
  }
  std::vector<uint32_t> histogram(1 << 15);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &pixels.rgba[i * 4];
    // Keeps the top five bits of each channel: 0xFF8000 gives 31, 16, 0 and so key 32256.
    ++histogram[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
  }
  palette = MedianCutPalette(histogram);
  // Floyd-Steinberg error diffusion, with the nearest entry cached per
  // 15-bit colour.
  std::vector<int16_t> cache(1 << 15, -1);
  const int w = pixels.width;
  // Two rows of error sums, used in turn. The extra cell at each end takes what the first and last
  // pixels spread sideways, so the inner loop needs no edge tests; pixel x has its sum at x + 1.
  std::vector<std::array<int, 3>> error(size_t(w + 2) * 2, {0, 0, 0});
  for (int y = 0; y < pixels.height; ++y) {
    auto* current = &error[size_t(y % 2) * (w + 2)];
    auto* next = &error[size_t((y + 1) % 2) * (w + 2)];
    // This row held the sums of the line before the current one; without clearing, old errors
    // would be added again.
    std::fill(next, next + w + 2, std::array<int, 3>{0, 0, 0});
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &pixels.rgba[(size_t(y) * w + x) * 4];
      int c[3];
      // Sums are kept in sixteenths and divided only here, so a sum of 56 adds 3. The clamp keeps
      // the key below within 15 bits.
      for (int k = 0; k < 3; ++k) c[k] = std::clamp(p[k] + current[x + 1][k] / 16, 0, 255);
      const uint32_t key = uint32_t(c[0] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | uint32_t(c[2] >> 3);
      // The first colour to fall in a 15-bit cell decides the entry for the whole cell. The error
      // below is still taken from the actual colour, so the difference is passed on to the
      // neighbours.
      if (cache[key] < 0) cache[key] = int16_t(Nearest(palette, c[0], c[1], c[2]));
      const int index = cache[key];
      indexes[size_t(y) * w + x] = uint8_t(index);
      const int chosen[3] = {int(palette[size_t(index)] >> 16 & 255), int(palette[size_t(index)] >> 8 & 255),
                             int(palette[size_t(index)] & 255)};
      for (int k = 0; k < 3; ++k) {
        const int e = c[k] - chosen[k];
        // The weights 7, 3, 5 and 1 add up to 16: right, then below left, below and below right.
        current[x + 2][k] += e * 7;
        next[x][k] += e * 3;
        next[x + 1][k] += e * 5;
        next[x + 2][k] += e;
      }
    }
  }
  return indexes;
}

// --- GIF LZW --------------------------------------------------------------

class BitWriter {
 public:
  // Packs codes from the lowest bit up. At most 7 bits wait between calls, so a 12-bit code fits
  // the 32-bit buffer easily. The code must fit in the given bits, or its excess runs into the
  // next code. Writing 256 in 9 bits emits 0x00 and leaves a single 1 waiting.
  void Write(uint32_t code, int bits) {
    buffer_ |= code << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      bytes.push_back(uint8_t(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  // Pads the last partial byte with zero bits at the top; adds nothing when the codes ended on a
  // byte boundary.
  void Flush() {
    if (filled_ > 0) bytes.push_back(uint8_t(buffer_));
    buffer_ = 0, filled_ = 0;
  }
  std::vector<uint8_t> bytes;

 private:
  uint32_t buffer_ = 0;
  int filled_ = 0;
};

// Codes of 9 to 12 bits over 8-bit indexes; the table starts afresh with a
// clear code when it is full.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& indexes) {
  constexpr uint32_t kClear = 256, kEnd = 257;
  // Direct lookup: the entry at prefix * 256 + next index is the code for that longer string, or
  // -1. It takes about a million entries but needs no hashing.
  std::vector<int16_t> table(4096 * 256, -1);
  BitWriter out;
  int codeSize = 9;
  uint32_t next = kEnd + 1;
  out.Write(kClear, codeSize);
  if (indexes.empty()) {
    out.Write(kEnd, codeSize);
    out.Flush();
    return out.bytes;
  }
  uint32_t prefix = indexes[0];
  for (size_t i = 1; i < indexes.size(); ++i) {
    const uint8_t k = indexes[i];
    const size_t key = size_t(prefix) * 256 + k;
    if (table[key] >= 0) {
      // The string is known, so it goes on growing and nothing is written yet.
      prefix = uint32_t(table[key]);
      continue;
    }
    out.Write(prefix, codeSize);
    const uint32_t code = next++;
    table[key] = int16_t(code);
    // A decoder's table lags one entry behind this one, so the width grows when code 512 itself is
    // assigned, not 511. The prefix above has already gone out at the old width.
    if (code >= (1u << codeSize)) ++codeSize;
    // 4095 is the last code that 12 bits can hold. The clear code is written at the current width
    // before the width drops back to 9.
    if (code == 4095) {
      out.Write(kClear, codeSize);
      std::fill(table.begin(), table.end(), int16_t(-1));
      codeSize = 9;
      next = kEnd + 1;
    }
    // The index that broke the match starts the next string, also after a clear, so no pixel is
    // lost.
    prefix = k;
  }
  out.Write(prefix, codeSize);
  out.Write(kEnd, codeSize);
  out.Flush();
  return out.bytes;
}

// --- JPEG -----------------------------------------------------------------

std::vector<uint8_t> ExifOrientationBlock(int orientation) {
  // "Exif\0\0", a big-endian TIFF header, IFD0 with the one entry.
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
  return block;
}

// --- WMF records ----------------------------------------------------------

constexpr uint16_t kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetPolyFillMode = 0x0106,
                   kCreatePen = 0x02FA, kCreateBrush = 0x02FC, kSelectObject = 0x012D, kDeleteObject = 0x01F0,
                   kRectangle = 0x041B, kPolygon = 0x0324;

// Negative coordinates become two's complement, -1 being 0xFFFF. Values outside -32768 to 32767
// wrap around.
uint16_t Word(int value) { return uint16_t(int16_t(value)); }

}  // namespace

// There is no bounds check; x and y must lie inside the picture.
uint32_t ColourAt(const Pixels& pixels, int x, int y) {
  const uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

std::vector<uint8_t> EncodeBmp(const Pixels& pixels) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
  const uint32_t rowBytes = (uint32_t(pixels.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * uint32_t(pixels.height);
  std::vector<uint8_t> out = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte information header, and so also the offset of
  // the pixels below.
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, uint32_t(pixels.width));
  Put32(out, uint32_t(pixels.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 3780);  // 96 dots per inch
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = pixels.height - 1; y >= 0; --y) {
    const size_t rowStart = out.size();
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
      // Pixels are stored blue first.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(rowStart + rowBytes, 0);
  }
  return out;
}

std::vector<uint8_t> EncodeIcon(const IndexedIcon& icon, const IconOptions& options) {
  const int bits = options.bits;
  const uint32_t colours = 1u << bits;
  // Both row lengths round up to 32 bits. An icon 32 wide at 4 bits has 16-byte colour rows and
  // 4-byte mask rows, so 32 rows make an imageSize of 640.
  const uint32_t colourRow = (uint32_t(icon.width) * uint32_t(bits) + 31) / 32 * 4;
  const uint32_t maskRow = (uint32_t(icon.width) + 31) / 32 * 4;
  const uint32_t imageSize = (colourRow + maskRow) * uint32_t(icon.height);
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, options.pointer ? 2 : 1);
  Put16(out, 1);
  // The directory has one byte for each side, and 0 stands for 256.
  out.push_back(icon.width >= 256 ? 0 : uint8_t(icon.width));
  out.push_back(icon.height >= 256 ? 0 : uint8_t(icon.height));
  out.push_back(colours >= 256 ? 0 : uint8_t(colours));
  out.push_back(0);
  Put16(out, options.pointer ? uint32_t(options.hotX) : 1);
  Put16(out, options.pointer ? uint32_t(options.hotY) : uint32_t(bits));
  // Header, palette and both bitmaps: 40 + 64 + 640 = 744 for a 32 x 32 icon at 4 bits. The offset
  // that follows skips the 6-byte directory header and its one 16-byte entry.
  Put32(out, 40 + colours * 4 + imageSize);
  Put32(out, 6 + 16);
  // The image's header: twice the height, colours and mask one above the other.
  Put32(out, 40);
  Put32(out, uint32_t(icon.width));
  Put32(out, uint32_t(icon.height) * 2);
  Put16(out, 1);
  Put16(out, uint32_t(bits));
  Put32(out, 0);
  Put32(out, imageSize);
  Put32(out, 3780);  // 96 dots per inch
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    // The table needs exactly 2^bits entries, so a short palette is filled up with black and
    // surplus entries are left out.
    const uint32_t rgb = i < icon.palette.size() ? icon.palette[i] : 0;
    out.insert(out.end(), {uint8_t(rgb & 0xFF), uint8_t(rgb >> 8 & 0xFF), uint8_t(rgb >> 16 & 0xFF), 0});
  }
  for (int y = icon.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colourRow, 0);
    for (int x = 0; x < icon.width; ++x) {
      const size_t at = size_t(y) * size_t(icon.width) + size_t(x);
      // Where the mask is set, the colour is conventionally XORed onto the screen, so entry 0
      // should be black if the background is to show unchanged.
      const unsigned value = icon.transparent[at] ? 0 : icon.index[at];
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits: at 4 bits, x = 2 goes to the upper half of byte
      // 1 and x = 3 to the lower half. An index of 2^bits or more would spill into its neighbour.
      row[size_t(bit / 8)] |= uint8_t(value << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = icon.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskRow, 0);
    for (int x = 0; x < icon.width; ++x) {
      // A set bit means transparent. Unused bits at the end of the row stay 0.
      if (icon.transparent[size_t(y) * size_t(icon.width) + size_t(x)]) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> EncodeGif(const Pixels& pixels, const GifOptions& options) {
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indexes = Quantise(pixels, palette);
  int transparent = -1;
  if (options.transparentColour) {
    const auto found = std::find(palette.begin(), palette.end(), *options.transparentColour);
    // Looked up before the palette is padded, so that a black filler entry can't be taken for the
    // colour. Without an exact match no transparency block is written.
    if (found != palette.end()) transparent = int(found - palette.begin());
  }
  if (options.interlaced) {
    // Rows go out in four passes; a height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
    // 9. This must agree with the 0x40 flag in the image descriptor below.
    std::vector<uint8_t> reordered;
    for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)})
      for (int y = start; y < pixels.height; y += step)
        reordered.insert(reordered.end(), indexes.begin() + long(y) * pixels.width,
                         indexes.begin() + long(y + 1) * pixels.width);
    indexes = std::move(reordered);
  }
  // The header announces 256 entries, and Lzw assumes 8-bit indexes, however few colours there
  // are.
  palette.resize(256, 0);
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, uint32_t(pixels.width + options.frameLeft));
  Put16(out, uint32_t(pixels.height + options.frameTop));
  out.insert(out.end(), {0xF7, 0, 0});  // global table of 256 colours, 8 bits
  for (uint32_t colour : palette) out.insert(out.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  // Applies to the image that follows it, so it has to precede the 0x2C descriptor.
  if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
  out.push_back(0x2C);
  Put16(out, uint32_t(options.frameLeft));
  Put16(out, uint32_t(options.frameTop));
  Put16(out, uint32_t(pixels.width));
  Put16(out, uint32_t(pixels.height));
  out.push_back(options.interlaced ? 0x40 : 0);
  out.push_back(8);  // minimum code size
  const std::vector<uint8_t> data = Lzw(indexes);
  // Compressed data travels in blocks of at most 255 bytes, each after its length: 600 bytes
  // become 255, 255 and 90. The zero length after the loop ends the series.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t length = std::min<size_t>(255, data.size() - at);
    out.push_back(uint8_t(length));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, const JpegOptions& options) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler prints a message and ends the process on a fatal error, so the calls
  // below have no failure path.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one and enlarges it as needed; the caller has to free
  // it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(pixels.width);
  info.image_height = JDIMENSION(pixels.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // Relies on the input colour space set above and resets the other parameters, so quality,
  // sampling and progression must come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.fullColour) {
    // The defaults sample the first component 2 x 2 against 1 x 1 for the others. Equal factors
    // keep the colour components at full resolution.
    for (int i = 0; i < info.num_components; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
  }
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (options.exifOrientation >= 1 && options.exifOrientation <= 8) {
    const auto block = ExifOrientationBlock(options.exifOrientation);
    // Markers are accepted only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, block.data(), unsigned(block.size()));
  }
  while (info.next_scanline < info.image_height) {
    // The library's row type isn't const, but compression only reads the row.
    JSAMPROW row = const_cast<uint8_t*>(&pixels.rgba[size_t(info.next_scanline) * pixels.width * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out the remaining data and sets the final buffer and size, so the copy below must wait
  // for it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Replaces an existing file. If opening fails, the stream stays in its failed state, the write
  // does nothing and the result is false.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

bool WriteBmp(const std::string& path, const Pixels& pixels) { return WriteBytes(path, EncodeBmp(pixels)); }
bool WriteGif(const std::string& path, const Pixels& pixels, const GifOptions& options) {
  return WriteBytes(path, EncodeGif(pixels, options));
}
bool WriteJpeg(const std::string& path, const Pixels& pixels, const JpegOptions& options) {
  return WriteBytes(path, EncodeJpeg(pixels, options));
}

// --- WmfDrawing -------------------------------------------------------------

WmfDrawing::WmfDrawing(int width, int height, int unitsPerInch)
    : width_(width), height_(height), unitsPerInch_(unitsPerInch), box_{0, 0, width, height} {
  Record(kSetWindowOrg, {0, 0});
  // Metafile parameters run in the reverse order of the matching drawing call, hence height before
  // width.
  Record(kSetWindowExt, {Word(height), Word(width)});
  Record(kSetPolyFillMode, {2});  // winding: overlapping parts of one polygon are filled too
  // A null pen in slot 0, selected for good: the shapes have no outline.
  Record(kCreatePen, {5, 0, 0, 0, 0});
  Record(kSelectObject, {0});
}

// A record's length counts 16-bit words and includes its own three leading words, so two
// parameters make a length of 5. The largest length is kept for the header.
void WmfDrawing::Record(uint16_t function, const std::vector<uint16_t>& parameters) {
  const uint32_t words = uint32_t(3 + parameters.size());
  records_.push_back(uint16_t(words & 0xFFFF));
  records_.push_back(uint16_t(words >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), parameters.begin(), parameters.end());
  largestRecord_ = std::max(largestRecord_, words);
}

// Brushes alternate between table slots 1 and 2: the new one is made and
// selected before the old one is deleted, so no selected object is ever
// deleted (players differ in what they make of that).
void WmfDrawing::SelectBrush(uint32_t colour) {
  // 0x112233 gives a low word of 0x2211 and a high word of 0x0033.
  const uint16_t low = uint16_t((colour >> 16 & 255) | (colour & 0xFF00));  // COLORREF 0x00BBGGRR
  const uint16_t high = uint16_t(colour & 255);
  Record(kCreateBrush, {0, low, high, 0});
  // The create record names no slot: a player puts the object in the lowest free one. With the pen
  // in 0, the first brush lands in 1, the second in 2, and the third in 1 again, which was freed
  // meanwhile. Creating any other object would upset this count.
  const int slot = brushSlot_ == 1 ? 2 : 1;
  Record(kSelectObject, {uint16_t(slot)});
  if (brushSlot_ != 0) Record(kDeleteObject, {uint16_t(brushSlot_)});
  brushSlot_ = slot;
}

void WmfDrawing::Rectangle(int left, int top, int right, int bottom, uint32_t colour) {
  SelectBrush(colour);
  Record(kRectangle, {Word(bottom), Word(right), Word(top), Word(left)});
}

// libwmf's raster device draws the outline of an ELLIPSE record but never
// fills it, so ellipses go out as polygons of many corners, which every
// player fills.
void WmfDrawing::Ellipse(int left, int top, int right, int bottom, uint32_t colour) {
  constexpr int kCorners = 96;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0, rx = (right - left) / 2.0,
               ry = (bottom - top) / 2.0;
  std::vector<std::pair<int, int>> points;
  // The corners start at the right end and, 96 being divisible by 4, also hit the other three
  // extremes. In the box 0, 0, 10, 10, corner 0 is (10, 5) and corner 24 is (5, 10). Small
  // ellipses simply repeat points.
  for (int i = 0; i < kCorners; ++i) {
    const double angle = 2 * M_PI * i / kCorners;
    points.emplace_back(int(std::lround(cx + rx * std::cos(angle))), int(std::lround(cy + ry * std::sin(angle))));
  }
  Polygon(points, colour);
}

void WmfDrawing::Polygon(const std::vector<std::pair<int, int>>& points, uint32_t colour) {
  SelectBrush(colour);
  // The count comes first and fills one word, so at most 65535 points fit. Points follow as x, y
  // in plain order, and the player closes the shape itself.
  std::vector<uint16_t> parameters = {uint16_t(points.size())};
  for (const auto& [x, y] : points) parameters.insert(parameters.end(), {Word(x), Word(y)});
  Record(kPolygon, parameters);
}

std::vector<uint8_t> WmfDrawing::Encode() const {
  // Works on a copy so that the end record doesn't stay in the drawing; more shapes can be added
  // and Encode called again.
  std::vector<uint16_t> body = records_;
  body.insert(body.end(), {3, 0, 0});  // end of file
  std::vector<uint8_t> out;
  // Placeable header: key, no handle, the bounding box, units per inch,
  // reserved, and the XOR of the ten words before the checksum.
  const uint16_t placeable[10] = {0xCDD7,      0x9AC6,      0, Word(box_[0]), Word(box_[1]), Word(box_[2]),
                                  Word(box_[3]), uint16_t(unitsPerInch_), 0, 0};
  uint16_t checksum = 0;
  for (uint16_t word : placeable) {
    Put16(out, word);
    checksum ^= word;
  }
  Put16(out, checksum);
  // Counts the 9-word header and the records, but not the 22-byte placeable header. A drawing
  // without shapes has 26 words of setup and 3 of end record, making 38 in all.
  const uint32_t totalWords = 9 + uint32_t(body.size());
  Put16(out, 1);       // in memory
  Put16(out, 9);       // header words
  Put16(out, 0x0300);  // version
  Put32(out, totalWords);
  Put16(out, 3);  // objects: the pen and two brush slots
  Put32(out, std::max<uint32_t>(largestRecord_, 3));
  Put16(out, 0);
  for (uint16_t word : body) Put16(out, word);
  return out;
}

bool WmfDrawing::Write(const std::string& path) const { return WriteBytes(path, Encode()); }

}  // namespace imaging::writers
