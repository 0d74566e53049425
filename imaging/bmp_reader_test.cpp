#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/readers.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"
#include "toolkit/little_endian.h"

namespace imaging {
namespace {

using testing::ColourAt;
using testing::ColourDistance;

constexpr uint32_t kRed = 0xD02010, kGreen = 0x10C030, kBlue = 0x2040D0, kYellow = 0xF0E040;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return toolkit::Le32(&b[at]); }
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return toolkit::Le16(&b[at]); }

// Every layout another encoder (ImageMagick) writes, read back to the
// picture it was made from: four quadrants over a 13 x 7 picture (odd
// sizes, so rows carry padding and RLE runs end mid-byte).
TEST(BmpReader, ReadsEveryLayoutOfAnotherEncoder) {
  toolkit::testing::TempFolder folder;
  const Pixels source = testing::QuadrantPixels(13, 7, kRed, kGreen, kBlue, kYellow);
  const std::string original = folder / "source.bmp";
  ASSERT_TRUE(testing::WriteBmp(original, source));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint32_t headerSize;
    int bits;
    uint32_t compression;
    int tolerance;
  };
  const Case cases[] = {
      // OS/2 1.x: a 12-byte header with 16-bit sizes, 3-byte palette entries.
      {"os2_palette.bmp", {"-type", "Palette", "BMP2:"}, 12, 4, 0, 0},
      {"os2_true.bmp", {"-type", "TrueColor", "BMP2:"}, 12, 24, 0, 0},
      {"palette4.bmp", {"-type", "Palette", "BMP3:"}, 40, 4, 0, 0},
      {"rle8.bmp", {"-type", "Palette", "-compress", "RLE", "BMP3:"}, 40, 8, 1, 0},
      {"true24.bmp", {"-type", "TrueColor", "BMP3:"}, 40, 24, 0, 0},
      {"rgb565.bmp", {"-type", "TrueColor", "-define", "bmp:subtype=RGB565", "BMP:"}, 124, 16, 3, 8},
      {"argb32.bmp", {"-type", "TrueColorAlpha", "BMP:"}, 124, 32, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    std::vector<std::string> argv = {"convert", original};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.back() += path;
    ASSERT_EQ(toolkit::testing::RunCommand(argv), 0);
    const auto bytes = Bytes(toolkit::testing::ReadFile(path));
    ASSERT_GT(bytes.size(), 30u);
    // The file is the layout this case is about.
    ASSERT_EQ(Le32(bytes, 14), c.headerSize);
    if (c.headerSize == 12) {
      ASSERT_EQ(int(Le16(bytes, 24)), c.bits);
    } else {
      ASSERT_EQ(int(Le16(bytes, 28)), c.bits);
      ASSERT_EQ(Le32(bytes, 30), c.compression);
    }
    const auto announced = BmpHeaderSize(bytes.data(), bytes.size());
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->width, 13);
    EXPECT_EQ(announced->height, 7);
    const auto pixels = DecodeBmp(bytes.data(), bytes.size());
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 13);
    ASSERT_EQ(pixels->height, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        ASSERT_LE(ColourDistance(ColourAt(*pixels, x, y), ColourAt(source, x, y)), c.tolerance) << x << "," << y;
        ASSERT_EQ(testing::AlphaAt(*pixels, x, y), 255) << x << "," << y;
      }
    // The loader, which reads the size from the file's first bytes before
    // the rest, takes it the same way (a 124-byte header is longer than
    // those first bytes).
    const auto loaded = LoadScaledPicture(path, 7);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixels.rgba, pixels->rgba);
  }
}

// A bitmap written by hand: the 40-byte header and a palette of `colours`
// entries, then `pixels` as they are.
std::vector<uint8_t> Handmade(int32_t width, int32_t height, int bits, uint32_t compression,
                              const std::vector<uint32_t>& colours, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(54);
  const uint32_t offset = uint32_t(54 + colours.size() * 4), size = uint32_t(offset + pixels.size());
  out[0] = 'B', out[1] = 'M';
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &offset, 4);
  const uint32_t header = 40, used = uint32_t(colours.size());
  const uint16_t planes = 1, depth = uint16_t(bits);
  std::memcpy(&out[14], &header, 4);
  std::memcpy(&out[18], &width, 4);
  std::memcpy(&out[22], &height, 4);
  std::memcpy(&out[26], &planes, 2);
  std::memcpy(&out[28], &depth, 2);
  std::memcpy(&out[30], &compression, 4);
  std::memcpy(&out[46], &used, 4);
  for (const uint32_t colour : colours) out.insert(out.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0});
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Runs, literal runs with their padding, a move, row ends and the end of
// the bitmap; pixels the codes skip are clear.
TEST(BmpReader, RunLengthCodesOfBothDepths) {
  const std::vector<uint32_t> palette = {0x000000, kRed, kGreen, kBlue};
  // 6 x 3, bottom row first. RLE8: row 0 = 2 red, literal green blue green
  // (odd: one pad byte), 1 blue; row 1 = move right 2 and up 1, so row 1 is
  // skipped from x 0 on and row 2 starts at x 2: 4 green; then the end.
  const std::vector<uint8_t> rle8 = {2, 1, 0, 3, 2, 3, 2, 0, 1, 3, 0, 0, 0, 2, 2, 1, 4, 2, 0, 1};
  // RLE4, the same picture: nibble runs alternate their two indexes; a
  // literal of 3 nibbles takes 2 bytes (even, no pad).
  const std::vector<uint8_t> rle4 = {2, 0x11, 0, 3, 0x23, 0x20, 1, 0x33, 0, 0, 0, 2, 2, 1, 4, 0x22, 0, 1};
  for (const auto& [bits, data] : {std::pair(8, rle8), std::pair(4, rle4)}) {
    SCOPED_TRACE(bits);
    const auto file = Handmade(6, 3, bits, bits == 8 ? 1 : 2, palette, data);
    const auto pixels = DecodeBmp(file.data(), file.size());
    ASSERT_TRUE(pixels);
    const uint32_t bottom[] = {kRed, kRed, kGreen, kBlue, kGreen, kBlue};
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(ColourAt(*pixels, x, 2), bottom[x]) << x;
      EXPECT_EQ(testing::AlphaAt(*pixels, x, 2), 255) << x;
      EXPECT_EQ(testing::AlphaAt(*pixels, x, 1), 0) << "skipped row, " << x;
      EXPECT_EQ(testing::AlphaAt(*pixels, x, 0), x >= 2 ? 255 : 0) << "top row, " << x;
      if (x >= 2) {
        EXPECT_EQ(ColourAt(*pixels, x, 0), kGreen) << x;
      }
    }
  }
}

TEST(BmpReader, TopDownRowsAndTheFourthByte) {
  // Two rows stored top first (negative height), 32 bits a pixel with a
  // fourth byte of 0 everywhere: padding, so the picture is opaque.
  const std::vector<uint8_t> rows = {0x10, 0x20, 0xD0, 0, 0x30, 0xC0, 0x10, 0,   // red, green
                                     0xD0, 0x40, 0x20, 0, 0x40, 0xE0, 0xF0, 0};  // blue, yellow
  const auto file = Handmade(2, -2, 32, 0, {}, rows);
  const auto pixels = DecodeBmp(file.data(), file.size());
  ASSERT_TRUE(pixels);
  EXPECT_EQ(ColourAt(*pixels, 0, 0), kRed);
  EXPECT_EQ(ColourAt(*pixels, 1, 0), kGreen);
  EXPECT_EQ(ColourAt(*pixels, 0, 1), kBlue);
  EXPECT_EQ(ColourAt(*pixels, 1, 1), kYellow);
  EXPECT_EQ(testing::AlphaAt(*pixels, 1, 1), 255);
}

// The size a header announces, read before anything is decoded: a top-down
// header's negative height counts as its size.
TEST(BmpReader, HeaderSizesOfEachHeaderKind) {
  const auto topDown = testing::BmpClaimingSize(60000, -60000);
  const auto announced = BmpHeaderSize(topDown.data(), topDown.size());
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->width, 60000);
  EXPECT_EQ(announced->height, 60000);
  // OS/2: 16-bit sizes at offsets 18 and 20.
  std::vector<uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 0x2C, 0x01, 0xC8, 0x00, 1, 0, 24, 0};
  const auto core = BmpHeaderSize(os2.data(), os2.size());
  ASSERT_TRUE(core);
  EXPECT_EQ(core->width, 300);
  EXPECT_EQ(core->height, 200);
  const std::string text = "not a picture at all";
  EXPECT_FALSE(BmpHeaderSize(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_FALSE(BmpHeaderSize(os2.data(), 20));
}

TEST(BmpReader, BrokenFilesAreRefusedAndNeverReadBeyondTheirEnd) {
  const std::vector<uint32_t> palette = {0x000000, kRed, kGreen, kBlue};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const auto rle = Handmade(6, 3, 8, 1, palette, {2, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 1});
  const Case refused[] = {
      {"RLE without its last rows", Handmade(6, 3, 8, 1, palette, {2, 1, 0, 0})},
      {"RLE stored top-down", Handmade(6, -3, 8, 1, palette, {2, 1, 0, 1})},
      {"RLE8 at 4 bits", Handmade(6, 3, 4, 1, palette, {2, 1, 0, 1})},
      {"uncompressed rows cut short", Handmade(6, 3, 24, 0, {}, std::vector<uint8_t>(40))},
      {"no width", Handmade(0, 3, 24, 0, {}, std::vector<uint8_t>(72))},
      {"2 bits a pixel", Handmade(6, 3, 2, 0, palette, std::vector<uint8_t>(12))},
      {"JPEG inside", Handmade(6, 3, 24, 4, {}, std::vector<uint8_t>(72))},
      {"60000 x 60000", testing::BmpClaimingSize(60000, 60000)},
      {"header only", std::vector<uint8_t>(rle.begin(), rle.begin() + 30)},
  };
  for (const Case& c : refused) EXPECT_FALSE(DecodeBmp(c.bytes.data(), c.bytes.size())) << c.name;
  ASSERT_TRUE(DecodeBmp(rle.data(), rle.size()));

  // Every cut and every changed byte of a run-length and of a palette
  // bitmap is survived (the sanitizer build checks the reads); a cut file
  // shows only when all its pixels are there (the last row may lack its
  // padding).
  const auto palette8 = Handmade(5, 3, 8, 0, palette, std::vector<uint8_t>(24, 2));
  for (const auto& whole : {rle, palette8}) {
    const auto complete = DecodeBmp(whole.data(), whole.size());
    ASSERT_TRUE(complete);
    for (size_t at = 0; at < whole.size(); ++at) {
      for (const uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(whole[at] ^ 0x5A)}) {
        auto changed = whole;
        changed[at] = value;
        if (const auto pixels = DecodeBmp(changed.data(), changed.size())) {
          ASSERT_EQ(pixels->rgba.size(), size_t(pixels->width) * pixels->height * 4);
        }
      }
      if (const auto cut = DecodeBmp(whole.data(), at)) {
        EXPECT_EQ(cut->rgba, complete->rgba) << "cut at " << at;
        EXPECT_GE(at, whole.size() - 3) << "cut at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace imaging
