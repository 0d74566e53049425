/*
 * Builds small picture files in memory as byte vectors: PNG, TIFF, an ICC profile, and a JPEG with
 * a profile spliced in. The helpers at the top append numbers in a fixed byte order, and the
 * encoders call them field by field, so the order of the calls is the file layout. Both picture
 * encoders take their pixel bytes from the same row routine, big-endian for PNG and little-endian
 * for TIFF. Offsets and lengths are worked out from the sizes of parts already built, so a part
 * must be finished before the header that points at it.
 */
#include "imaging/testing/plain_pictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace imaging::testing {
namespace {

// The casts keep the low 8 bits of each shifted value, so bits above 15 are dropped: 0x0233
// becomes 02 33.
void Put16Be(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void Put32Be(std::vector<uint8_t>& out, uint32_t v) {
  Put16Be(out, v >> 16);
  Put16Be(out, v & 0xFFFF);
}
void Put16Le(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 8 becomes 08 00 00 00.
void Put32Le(std::vector<uint8_t>& out, uint32_t v) {
  Put16Le(out, v & 0xFFFF);
  Put16Le(out, v >> 16);
}

// The CRC that PNG puts after each chunk. The table is built on the first call and kept for later
// ones.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Eight shift steps work out what one byte value does to the register, so the loop below
      // needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The register starts with all bits set and is inverted at the end. PNG requires both, and a
  // reader would reject the chunk without them.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// zlib data in stored blocks: valid, uncompressed.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // The body runs once even for empty data, because a deflate stream needs a final block: empty
  // input gives 01 00 00 FF FF.
  do {
    // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks of
    // 65535 and 4465, and only the second carries the final flag 1.
    const size_t length = std::min<size_t>(65535, data.size() - at);
    out.push_back(at + length == data.size() ? 1 : 0);
    Put16Le(out, uint32_t(length));
    // Deflate repeats the length with its bits inverted, and inflaters compare the two.
    Put16Le(out, uint32_t(~length & 0xFFFF));
    out.insert(out.end(), data.begin() + at, data.begin() + at + length);
    at += length;
  } while (at < data.size());
  // Adler-32 over the uncompressed bytes, not the blocks. It is stored big-endian, unlike the
  // block lengths.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32Be(out, b << 16 | a);
  return out;
}

// Appends length, type, body and CRC. The length counts the body alone, while the CRC covers type
// and body.
void Chunk(std::vector<uint8_t>& png, const char type[5], const std::vector<uint8_t>& body) {
  Put32Be(png, uint32_t(body.size()));
  // Taken after the length is written, so that the CRC starts at the type.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  Put32Be(png, Crc32(png.data() + start, png.size() - start));
}

// The samples of one row, as the options store them.
void AppendSamples(std::vector<uint8_t>& out, const Pixels& pixels, int y, const PlainPictureOptions& options,
                   bool bigEndian) {
  const int channels = options.alpha ? 4 : 3;
  for (int x = 0; x < pixels.width; ++x) {
    // Rows lie without gaps at four bytes a pixel, whether or not the alpha is stored. Widening y
    // first keeps the product out of int range limits.
    const uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
    for (int c = 0; c < channels; ++c) {
      if (options.bitsPerChannel == 16) {
        // With lowByte -1, 0xAB is stored as 0xABAB; with lowByte 0 it is stored as 0xAB00.
        const uint8_t low = options.lowByte < 0 ? p[c] : uint8_t(options.lowByte);
        if (bigEndian) {
          out.push_back(p[c]);
          out.push_back(low);
        } else {
          out.push_back(low);
          out.push_back(p[c]);
        }
      } else {
        out.push_back(p[c]);
      }
    }
  }
}

// A TIFF (big-endian in a PNG's eXIf, little-endian elsewhere) holding only
// the Orientation tag.
std::vector<uint8_t> ExifOrientationBlock(int orientation) {
  // "MM" announces big-endian numbers, so the fields below go through the Be helpers. The
  // directory follows directly, at offset 8.
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42};
  Put32Be(tiff, 8);
  Put16Be(tiff, 1);
  Put16Be(tiff, 0x0112);
  Put16Be(tiff, 3);
  Put32Be(tiff, 1);
  // A SHORT fills the first two bytes of the four-byte value field; the zero after it pads the
  // rest. The last four zero bytes say that no further directory follows.
  Put16Be(tiff, uint32_t(orientation));
  Put16Be(tiff, 0);
  Put32Be(tiff, 0);
  return tiff;
}

// Rounds to the nearest 1/65536, halves away from zero: 0.9642 gives 63189.8, stored as 63190. The
// cast alone would cut towards zero.
int32_t S15Fixed16(double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

}  // namespace

// The chunk order matters: the header first, then profile, orientation and animation control, all
// ahead of the pixel data they apply to.
std::vector<uint8_t> EncodePlainPng(const Pixels& pixels, const PlainPictureOptions& options) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32Be(header, uint32_t(pixels.width));
  Put32Be(header, uint32_t(pixels.height));
  header.push_back(uint8_t(options.bitsPerChannel));
  // PNG colour type 6 is RGB with alpha and 2 is RGB. It must agree with the channel count
  // AppendSamples uses.
  header.push_back(options.alpha ? 6 : 2);
  // Compression method, filter method and no interlacing.
  header.insert(header.end(), {0, 0, 0});
  Chunk(png, "IHDR", header);
  if (!options.iccProfile.empty()) {
    // The profile's name with its ending zero, then compression method 0. The zlib data must
    // follow at once.
    std::vector<uint8_t> body = {'s', 'w', 'a', 'p', 0, 0};
    const auto compressed = StoredZlib(options.iccProfile);
    body.insert(body.end(), compressed.begin(), compressed.end());
    Chunk(png, "iCCP", body);
  }
  if (options.orientation >= 1 && options.orientation <= 8)
    Chunk(png, "eXIf", ExifOrientationBlock(options.orientation));
  // Describes a frame that covers the whole canvas at offset 0,0 and lasts 1/10 of a second. The
  // two last zeros leave the canvas as it is afterwards and replace pixels rather than blend them.
  const auto frameControl = [&](uint32_t sequence) {
    std::vector<uint8_t> fc;
    Put32Be(fc, sequence);
    Put32Be(fc, uint32_t(pixels.width));
    Put32Be(fc, uint32_t(pixels.height));
    Put32Be(fc, 0);
    Put32Be(fc, 0);
    Put16Be(fc, 1);
    Put16Be(fc, 10);
    fc.push_back(0);
    fc.push_back(0);
    return fc;
  };
  if (options.animated) {
    std::vector<uint8_t> control;
    // Two frames, and a play count of 0, which means looping without end.
    Put32Be(control, 2);
    Put32Be(control, 0);
    Chunk(png, "acTL", control);
    Chunk(png, "fcTL", frameControl(0));
  }
  std::vector<uint8_t> raw;
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);  // no filter
    AppendSamples(raw, pixels, y, options, true);
  }
  Chunk(png, "IDAT", StoredZlib(raw));
  if (options.animated) {
    // The second frame: every sample 0 (black, and transparent with alpha).
    Chunk(png, "fcTL", frameControl(1));
    std::vector<uint8_t> frame;
    // Frame control and frame data chunks share one sequence: 0 and 1 went to the two fcTL chunks,
    // so this one is 2.
    Put32Be(frame, 2);
    // One filter byte plus the samples: 3 pixels with alpha at 16 bits take 3 * 4 * 2 + 1 = 25
    // bytes. The zero fill also sets each filter byte to "none".
    const size_t rowBytes = size_t(pixels.width) * (options.alpha ? 4 : 3) * (options.bitsPerChannel / 8) + 1;
    const auto data = StoredZlib(std::vector<uint8_t>(rowBytes * pixels.height, 0));
    frame.insert(frame.end(), data.begin(), data.end());
    Chunk(png, "fdAT", frame);
  }
  Chunk(png, "IEND", {});
  return png;
}

// Lays the file out in two passes: the first sizes the values kept outside the directory, which
// fixes the strip's offset, and the second writes the entries with final offsets.
std::vector<uint8_t> EncodePlainTiff(const Pixels& pixels, const PlainPictureOptions& options) {
  const int channels = options.alpha ? 4 : 3;
  std::vector<uint8_t> strip;
  for (int y = 0; y < pixels.height; ++y) AppendSamples(strip, pixels, y, options, false);

  // One directory entry before layout. The count is in units of the type, not bytes: three SHORTs
  // have count 3 and six value bytes.
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;  // little-endian bytes
  };
  const auto shorts = [](std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> v;
    for (uint32_t s : values) Put16Le(v, s);
    return v;
  };
  const auto longValue = [](uint32_t value) {
    std::vector<uint8_t> v;
    Put32Le(v, value);
    return v;
  };
  const uint32_t bits = uint32_t(options.bitsPerChannel);
  std::vector<Entry> entries = {
      {256, 4, 1, longValue(uint32_t(pixels.width))},
      {257, 4, 1, longValue(uint32_t(pixels.height))},
      {258, 3, uint32_t(channels), options.alpha ? shorts({bits, bits, bits, bits}) : shorts({bits, bits, bits})},
      {259, 3, 1, shorts({1})},
      {262, 3, 1, shorts({2})},
      {273, 4, 1, {}},  // the strip's offset, set below
      {277, 3, 1, shorts({uint32_t(channels)})},
      {278, 4, 1, longValue(uint32_t(pixels.height))},
      {279, 4, 1, longValue(uint32_t(strip.size()))},
      {284, 3, 1, shorts({1})},
  };
  if (options.orientation >= 1 && options.orientation <= 8)
    entries.push_back({274, 3, 1, shorts({uint32_t(options.orientation)})});
  if (options.alpha) entries.push_back({338, 3, 1, shorts({2})});  // unassociated alpha
  if (!options.iccProfile.empty())
    entries.push_back({34675, 7, uint32_t(options.iccProfile.size()), options.iccProfile});
  // TIFF wants the directory in ascending tag order, and the optional tags were appended at the
  // end.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

  // Header, directory, then the values that do not fit in four bytes, then the strip.
  const uint32_t directorySize = uint32_t(2 + 12 * entries.size() + 4);
  uint32_t extraAt = 8 + directorySize;
  std::vector<uint8_t> extra;
  for (auto& entry : entries) {
    // Its value is still empty here, and the offset set later fits in the entry, so it needs no
    // room outside.
    if (entry.tag == 273) continue;
    if (entry.value.size() > 4) {
      extra.insert(extra.end(), entry.value.begin(), entry.value.end());
      // Values must start at even offsets, so one of odd length, such as a profile, gets a padding
      // byte.
      if (extra.size() % 2) extra.push_back(0);
    }
  }
  const uint32_t stripAt = extraAt + uint32_t(extra.size());
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
  Put32Le(tiff, 8);
  Put16Le(tiff, uint32_t(entries.size()));
  for (auto& entry : entries) {
    // Known only now that the outside values have their final size.
    if (entry.tag == 273) entry.value = longValue(stripAt);
    Put16Le(tiff, entry.tag);
    Put16Le(tiff, entry.type);
    Put32Le(tiff, entry.count);
    if (entry.value.size() > 4) {
      Put32Le(tiff, extraAt);
      // Must round up exactly as the first pass did, or later offsets would miss their values.
      extraAt += uint32_t(entry.value.size() + entry.value.size() % 2);
    } else {
      // Short values stand at the start of the four-byte field, with zeros behind them.
      std::vector<uint8_t> inline4 = entry.value;
      inline4.resize(4, 0);
      tiff.insert(tiff.end(), inline4.begin(), inline4.end());
    }
  }
  Put32Le(tiff, 0);
  tiff.insert(tiff.end(), extra.begin(), extra.end());
  tiff.insert(tiff.end(), strip.begin(), strip.end());
  return tiff;
}

// Writes the tag bodies first, noting each one's offset and size in the table, and puts the
// 128-byte header in front once the total is known.
std::vector<uint8_t> RedGreenSwapProfile() {
  struct Tag {
    const char* signature;
    std::vector<uint8_t> body;
  };
  const auto xyz = [](double x, double y, double z) {
    std::vector<uint8_t> b = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
    for (double v : {x, y, z}) Put32Be(b, uint32_t(S15Fixed16(v)));
    return b;
  };
  const auto gamma = [] {
    // A curve with a count of 1 holds a single gamma value instead of a table: 0x0233 is 2 +
    // 51/256, about 2.199.
    std::vector<uint8_t> b = {'c', 'u', 'r', 'v', 0, 0, 0, 0};
    Put32Be(b, 1);
    Put16Be(b, 0x0233);  // 2.2 in 8.8 fixed point
    Put16Be(b, 0);       // padding to four bytes
    return b;
  };
  const auto description = [] {
    const std::string text = "red-green swap";
    std::vector<uint8_t> b = {'d', 'e', 's', 'c', 0, 0, 0, 0};
    // The count includes the ending zero: 14 characters give 15.
    Put32Be(b, uint32_t(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    Put32Be(b, 0);  // no Unicode text
    Put32Be(b, 0);
    Put16Be(b, 0);  // no ScriptCode text
    b.push_back(0);
    // The fixed-size room for the ScriptCode text, which stays in place even when the text is
    // empty.
    b.insert(b.end(), 67, 0);
    return b;
  };
  // sRGB's colorants, adapted to the profile connection space's D50.
  const std::vector<Tag> tags = {
      {"desc", description()},
      {"wtpt", xyz(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz(0.3851, 0.7169, 0.0971)},  // sRGB's green
      {"gXYZ", xyz(0.4361, 0.2225, 0.0139)},  // sRGB's red
      {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
      {"rTRC", gamma()},
      {"gTRC", gamma()},
      {"bTRC", gamma()},
      {"cprt", {'t', 'e', 'x', 't', 0, 0, 0, 0, 'n', 'o', 'n', 'e', 0, 0, 0, 0}},
  };
  std::vector<uint8_t> table;
  std::vector<uint8_t> data;
  // Header, tag count and 12 bytes a tag: nine tags put the first body at 128 + 4 + 108 = 240.
  const uint32_t dataStart = uint32_t(128 + 4 + 12 * tags.size());
  Put32Be(table, uint32_t(tags.size()));
  for (const auto& tag : tags) {
    table.insert(table.end(), tag.signature, tag.signature + 4);
    Put32Be(table, dataStart + uint32_t(data.size()));
    // The size leaves out the padding that follows, which only brings the next body to a multiple
    // of four.
    Put32Be(table, uint32_t(tag.body.size()));
    data.insert(data.end(), tag.body.begin(), tag.body.end());
    while (data.size() % 4) data.push_back(0);
  }
  std::vector<uint8_t> profile;
  Put32Be(profile, uint32_t(128 + table.size() + data.size()));
  profile.insert(profile.end(), {'l', 'c', 'm', 's'});
  Put32Be(profile, 0x02100000);  // version 2.1
  profile.insert(profile.end(), {'m', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '});
  profile.insert(profile.end(), 12, 0);  // date
  profile.insert(profile.end(), {'a', 'c', 's', 'p'});
  profile.insert(profile.end(), 24, 0);  // platform, flags, device maker and model, attributes
  Put32Be(profile, 0);                  // perceptual intent
  // The connection space's white point, D50, the same numbers as the wtpt tag.
  for (double v : {0.9642, 1.0, 0.8249}) Put32Be(profile, uint32_t(S15Fixed16(v)));
  profile.insert(profile.end(), 4, 0);  // creator
  // The fields above make 84 bytes. The zeros fill the header up to 128, where the tag offsets
  // expect the table to begin.
  profile.resize(128, 0);
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

// Needs at least the two bytes of the start marker in the JPEG, since it copies them without
// looking.
std::vector<uint8_t> WithIccProfileInJpeg(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile) {
  static const char kName[] = "ICC_PROFILE";
  std::vector<uint8_t> marker;
  marker.reserve(18 + profile.size());
  Put16Be(marker, 0xFFE2);
  // The length counts itself but not the marker: 2 + 12 for the name with its zero + 2 for the
  // segment numbers. In 16 bits that leaves room for a profile of 65519 bytes at most.
  Put16Be(marker, uint32_t(2 + sizeof kName + 2 + profile.size()));
  marker.insert(marker.end(), kName, kName + sizeof kName);
  marker.push_back(1);  // segment 1 of 1
  marker.push_back(1);
  marker.insert(marker.end(), profile.begin(), profile.end());
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), marker.begin(), marker.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace imaging::testing
