// The kinds read through their libraries (PNG, WebP, HEIF/AVIF, TIFF), and
// the colour profiles of every kind, through the real LoadPicture. The
// fixtures are written at test time by the libraries' own encoders.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <functional>
#include <initializer_list>

#include "imaging/exif_orientation.h"
#include "imaging/library_decoders.h"
#include "imaging/picture.h"
#include "imaging/readers.h"
#include "imaging/testing/allocation_watch.h"
#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/temp_folder.h"

namespace imaging {
namespace {

using testing::AlphaAt;
using testing::ColourAt;
using testing::ColourDistance;

constexpr uint32_t kRed = 0xD02010, kGreen = 0x10C030, kBlue = 0x2040D0;

// Upright: red, green / blue, clear.
Pixels UprightPicture() {
  Pixels pixels = testing::QuadrantPixels(40, 30, kRed, kGreen, kBlue, 0x000000);
  for (int y = 15; y < 30; ++y)
    for (int x = 20; x < 40; ++x) pixels.rgba[(size_t(y) * 40 + size_t(x)) * 4 + 3] = 0;
  return pixels;
}

using Encoder = std::function<std::vector<uint8_t>(const Pixels&, int orientation)>;

struct KindCase {
  const char* name;
  Encoder encode;
  int tolerance;
  bool alpha;  // the kind keeps transparency
};

const KindCase kKinds[] = {
    {"png", [](const Pixels& p, int o) { testing::PngOptions x; x.orientation = o; return testing::EncodePng(p, x); }, 0,
     true},
    {"interlaced 16-bit png",
     [](const Pixels& p, int o) {
       testing::PngOptions x;
       x.orientation = o, x.interlaced = true, x.sixteenBits = true;
       return testing::EncodePng(p, x);
     },
     1, true},
    {"lossless webp",
     [](const Pixels& p, int o) { testing::WebpOptions x; x.orientation = o; return testing::EncodeWebp(p, x); }, 0, true},
    {"lossy webp",
     [](const Pixels& p, int o) {
       testing::WebpOptions x;
       x.orientation = o, x.lossless = false;
       return testing::EncodeWebp(p, x);
     },
     24, true},
    {"animated webp",
     [](const Pixels& p, int o) {
       testing::WebpOptions x;
       x.orientation = o, x.frames = 3;
       return testing::EncodeWebp(p, x);
     },
     0, true},
    {"heic",
     [](const Pixels& p, int o) {
       testing::HeifOptions x;
       x.orientation = o, x.alpha = true;
       return testing::EncodeHeif(p, x);
     },
     24, true},
    {"heic of rgb planes",
     [](const Pixels& p, int o) {
       testing::HeifOptions x;
       x.orientation = o, x.rgbPlanes = true;
       return testing::EncodeHeif(p, x);
     },
     24, false},
    {"10-bit heic",
     [](const Pixels& p, int o) {
       testing::HeifOptions x;
       x.orientation = o, x.bits = 10;
       return testing::EncodeHeif(p, x);
     },
     24, false},
    {"avif",
     [](const Pixels& p, int o) {
       testing::HeifOptions x;
       x.orientation = o, x.alpha = true, x.avif = true;
       return testing::EncodeHeif(p, x);
     },
     24, true},
    {"tiff",
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.alpha = true;
       return testing::EncodeTiff(p, x);
     },
     0, true},
    {"tiled 16-bit deflate tiff",
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.alpha = true, x.tiled = true, x.sixteenBits = true, x.deflate = true;
       return testing::EncodeTiff(p, x);
     },
     1, true},
    {"tiff of separate planes",  // read through libtiff's RGBA reader
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.alpha = true, x.separatePlanes = true;
       return testing::EncodeTiff(p, x);
     },
     0, true},
    {"jpeg-in-tiff",
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.jpeg = true;
       return testing::EncodeTiff(p, x);
     },
     24, false},
    {"cmyk tiff",
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.cmyk = true;
       return testing::EncodeTiff(p, x);
     },
     2, false},
    {"two-page tiff",
     [](const Pixels& p, int o) {
       testing::TiffOptions x;
       x.orientation = o, x.pages = 2;
       return testing::EncodeTiff(p, x);
     },
     0, false},
};

// Each kind, stored lying on its side (orientation 6: turned a quarter to
// the right to stand upright; 5: mirrored as well) with a clear quarter:
// through LoadPicture and from memory it comes upright, red at the top
// left, clear where it was.
TEST(LibraryKinds, UprightWithItsColoursAndTransparency) {
  toolkit::testing::TempFolder folder;
  const Pixels upright = UprightPicture();
  // Turned a quarter (6, undone by 8) and turned and mirrored (5, its own
  // inverse).
  for (const auto& [orientation, inverse] : {std::pair{6, 8}, std::pair{5, 5}})
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
    // libheif 1.15 mirrors 8-bit pictures only (below: refused, not shown wrong).
    if (orientation == 5 && std::string(c.name) == "10-bit heic") continue;
    const Pixels stored = ApplyExifOrientation(upright, inverse);
    ASSERT_EQ(stored.width, 30);
    const auto bytes = c.encode(stored, orientation);
    ASSERT_FALSE(bytes.empty());
    const std::string path = folder / "picture";
    ASSERT_TRUE(testing::WriteBytes(path, bytes));
    const auto loaded = LoadPicture(path, Fit::ToHeight(30));
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_EQ(loaded->naturalWidth, 40);
    EXPECT_EQ(loaded->naturalHeight, 30);
    const auto memory = DecodePictureInMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(memory) << Describe(memory.failure);
    for (const Pixels* pixels : {&loaded->pixels, &memory->pixels}) {
      ASSERT_EQ(pixels->width, 40);
      ASSERT_EQ(pixels->height, 30);
      EXPECT_LE(ColourDistance(ColourAt(*pixels, 5, 5), kRed), c.tolerance);
      EXPECT_LE(ColourDistance(ColourAt(*pixels, 34, 5), kGreen), c.tolerance);
      EXPECT_LE(ColourDistance(ColourAt(*pixels, 5, 24), kBlue), c.tolerance);
      EXPECT_GE(AlphaAt(*pixels, 5, 5), 250);
      if (c.alpha) {
        EXPECT_LE(AlphaAt(*pixels, 34, 24), 5);
      }
    }
  }
}

// PNG chunks by hand, for an animated PNG: a chunk with its CRC.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  const auto big = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
  };
  big(uint32_t(body.size()));
  const size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  big(Crc32(&out[from], out.size() - from) ^ 0xFFFFFFFF);
}
// The IDAT payloads of a PNG.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> data;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (std::equal(png.begin() + long(at) + 4, png.begin() + long(at) + 8, "IDAT"))
      data.insert(data.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return data;
}
std::vector<uint8_t> Big32(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
  return out;
}

// An animated PNG shows its first frame: the picture every PNG reader sees,
// not the black frame that follows it.
TEST(LibraryKinds, AnAnimatedPngShowsItsFirstFrame) {
  const Pixels red = testing::SolidPixels(32, 24, kRed), black = testing::SolidPixels(32, 24, 0x000000);
  testing::PngOptions options;
  options.alpha = false;
  const auto first = testing::EncodePng(red, options), second = testing::EncodePng(black, options);
  std::vector<uint8_t> apng(first.begin(), first.begin() + 33);  // signature and IHDR
  PutChunk(apng, "acTL", Big32({2, 0}));                            // two frames, played for ever
  auto control = [](uint32_t sequence) {
    auto body = Big32({sequence, 32, 24, 0, 0});
    body.insert(body.end(), {0, 1, 0, 10, 0, 0});  // a tenth of a second, no disposal, no blending
    return body;
  };
  PutChunk(apng, "fcTL", control(0));
  PutChunk(apng, "IDAT", ImageData(first));
  PutChunk(apng, "fcTL", control(1));
  auto frame = Big32({2});
  const auto blackData = ImageData(second);
  frame.insert(frame.end(), blackData.begin(), blackData.end());
  PutChunk(apng, "fdAT", frame);
  PutChunk(apng, "IEND", {});
  const auto decoded = DecodePictureInMemory(apng.data(), apng.size());
  ASSERT_TRUE(decoded) << Describe(decoded.failure);
  EXPECT_EQ(decoded->pixels.width, 32);
  EXPECT_EQ(ColourAt(decoded->pixels, 16, 12), kRed);
}

// A 10-bit HEIC with a mirror transform, which libheif 1.15 cannot apply,
// is refused as broken, never shown the wrong way round.
TEST(LibraryKinds, ADeepHeicThatLibheifCannotMirrorIsRefused) {
  testing::HeifOptions options;
  options.bits = 10, options.orientation = 5;
  const auto bytes = testing::EncodeHeif(UprightPicture(), options);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(DecodePictureInMemory(bytes.data(), bytes.size()).failure, LoadFailure::kBroken);
  options.orientation = 6;  // turned only: shown
  const auto turned = testing::EncodeHeif(UprightPicture(), options);
  EXPECT_TRUE(DecodePictureInMemory(turned.data(), turned.size()));
}

// 16-bit samples are rounded to 8, not cut: the writers store v * 256 +
// 255, which rounds to v + 1 for small v.
TEST(LibraryKinds, SixteenBitSamplesAreRounded) {
  const Pixels solid = testing::SolidPixels(8, 8, 0x102040);
  testing::PngOptions png;
  png.sixteenBits = true, png.alpha = false;
  testing::TiffOptions strips, tiles;
  strips.sixteenBits = true;
  tiles.sixteenBits = tiles.tiled = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"png", testing::EncodePng(solid, png)},
      {"tiff strips", testing::EncodeTiff(solid, strips)},
      {"tiff tiles", testing::EncodeTiff(solid, tiles)},
  };
  const uint32_t rounded = uint32_t(testing::SixteenBitsRounded(0x10)) << 16 |
                           uint32_t(testing::SixteenBitsRounded(0x20)) << 8 | testing::SixteenBitsRounded(0x40);
  ASSERT_NE(rounded, 0x102040u);
  for (const Case& c : cases) {
    const auto decoded = DecodePictureInMemory(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(ColourAt(decoded->pixels, 3, 3), rounded) << c.name;
  }
}

// A profile whose red and green primaries are sRGB's green and red: the
// pixels are stored with red and green exchanged, so only a reader that
// applied the profile shows the red corner red. Every kind, CMYK ink too.
TEST(ColourProfiles, AreAppliedForEveryKind) {
  const Pixels upright = testing::QuadrantPixels(40, 30, kRed, kGreen, kBlue, 0xF0E040);
  const Pixels swapped = testing::SwapRedGreen(upright);
  const auto rgb = testing::SwappedRgbProfile();
  const auto cmyk = testing::SwappedCmykProfile();
  ASSERT_FALSE(rgb.empty());
  ASSERT_FALSE(cmyk.empty());
  testing::PngOptions png, chromaticities;
  png.profile = rgb;
  chromaticities.chromaticities = true;
  chromaticities.redX = 0.30, chromaticities.redY = 0.60, chromaticities.greenX = 0.64, chromaticities.greenY = 0.33;
  testing::WebpOptions webp;
  webp.profile = rgb;
  testing::HeifOptions heic, avif;
  heic.profile = avif.profile = rgb;
  avif.avif = true;
  testing::TiffOptions tiff, cmykTiff;
  tiff.profile = rgb;
  cmykTiff.profile = cmyk, cmykTiff.cmyk = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;
  };
  const Case cases[] = {
      {"jpeg", testing::EncodeJpegWithProfile(swapped, rgb, false), 16},
      {"cmyk jpeg", testing::EncodeJpegWithProfile(swapped, cmyk, true), 24},
      {"png iCCP", testing::EncodePng(swapped, png), 6},
      {"png cHRM", testing::EncodePng(swapped, chromaticities), 12},  // a pure 2.2 power against sRGB's curve
      {"webp", testing::EncodeWebp(swapped, webp), 6},
      {"heic", testing::EncodeHeif(swapped, heic), 24},
      {"avif", testing::EncodeHeif(swapped, avif), 24},
      {"tiff", testing::EncodeTiff(swapped, tiff), 6},
      {"cmyk tiff", testing::EncodeTiff(swapped, cmykTiff), 24},
  };
  toolkit::testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    ASSERT_TRUE(testing::WriteBytes(folder / "profiled", c.bytes));
    const auto loaded = LoadPicture(folder / "profiled", Fit::ToHeight(30));
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_LE(ColourDistance(ColourAt(loaded->pixels, 5, 5), kRed), c.tolerance);
    EXPECT_LE(ColourDistance(ColourAt(loaded->pixels, 34, 5), kGreen), c.tolerance);
    EXPECT_LE(ColourDistance(ColourAt(loaded->pixels, 5, 24), kBlue), c.tolerance);
  }
}

// A profile that cannot be read (or is for ink on RGB pixels) leaves the
// pixels as they are: the picture still shows.
TEST(ColourProfiles, OneThatCannotBeReadLeavesThePixels) {
  const Pixels upright = testing::QuadrantPixels(40, 30, kRed, kGreen, kBlue, 0xF0E040);
  std::vector<uint8_t> garbage(300, 0xA5);
  garbage[0] = 0, garbage[1] = 0, garbage[2] = 1, garbage[3] = 44;  // a size, then nonsense
  const auto cmyk = testing::SwappedCmykProfile();
  for (const auto& profile : {garbage, cmyk}) {
    testing::PngOptions png;
    png.profile = profile;
    testing::WebpOptions webp;
    webp.profile = profile;
    testing::TiffOptions tiff;
    tiff.profile = profile;
    testing::HeifOptions heic;
    heic.profile = profile;
    struct Case {
      const char* name;
      std::vector<uint8_t> bytes;
      int tolerance;
    };
    const Case cases[] = {
        {"jpeg", testing::EncodeJpegWithProfile(upright, profile, false), 16},
        {"png", testing::EncodePng(upright, png), 0},
        {"webp", testing::EncodeWebp(upright, webp), 0},
        {"tiff", testing::EncodeTiff(upright, tiff), 0},
        {"heic", testing::EncodeHeif(upright, heic), 24},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (profile == cmyk ? " with a CMYK profile" : " with a broken profile"));
      if (c.bytes.empty()) continue;  // an encoder that refuses the profile
      const auto decoded = DecodePictureInMemory(c.bytes.data(), c.bytes.size());
      ASSERT_TRUE(decoded) << Describe(decoded.failure);
      EXPECT_LE(ColourDistance(ColourAt(decoded->pixels, 5, 5), kRed), c.tolerance);
    }
  }
}

// Patches a big-endian 32-bit value.
void PutBig32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + size_t(i)) = uint8_t(value >> (24 - 8 * i));
}

// A TIFF of a few bytes whose header claims width x height.
std::vector<uint8_t> TiffClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0};
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    const uint8_t e[12] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0,
                           uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    for (const uint8_t byte : e) bytes.push_back(byte);
  };
  entry(256, 4, width);
  entry(257, 4, height);
  entry(262, 3, 2);    // RGB
  entry(273, 4, 100);  // the strip's offset
  entry(279, 4, 16);   // and size
  bytes.resize(bytes.size() + 4, 0);  // no next directory
  bytes.resize(116, 0x55);
  return bytes;
}

// Each kind's broken file says why; a header that claims more than the
// limits is refused before anything is allocated for it.
TEST(LibraryKinds, BrokenAndForgedFilesSayWhy) {
  const Pixels small = testing::QuadrantPixels(64, 48, kRed, kGreen, kBlue, 0xF0E040);
  const auto png = testing::EncodePng(small);
  const auto webp = testing::EncodeWebp(small);
  const auto heic = testing::EncodeHeif(small);
  const auto tiff = testing::EncodeTiff(small);
  auto hugePng = png;
  PutBig32(hugePng, 16, 100000), PutBig32(hugePng, 20, 100000);
  auto tallPng = png;
  PutBig32(tallPng, 16, 9000), PutBig32(tallPng, 20, 12000);  // each side allowed, not the area
  // A WebP whose extended header claims a 100000 x 100000 canvas.
  std::vector<uint8_t> hugeWebp = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                                   0,   0,   0,   0,   0x9F, 0x86, 0x01, 0x9F, 0x86, 0x01};
  std::vector<uint8_t> heicWithoutBoxes(heic.begin(), heic.begin() + 40);
  // A HEIC whose image size box (ispe) claims 100000 x 100000.
  auto hugeHeic = heic;
  for (size_t at = 0; at + 16 <= hugeHeic.size(); ++at)
    if (std::equal(hugeHeic.begin() + long(at), hugeHeic.begin() + long(at) + 4, "ispe")) {
      PutBig32(hugeHeic, at + 8, 100000), PutBig32(hugeHeic, at + 12, 100000);
      break;
    }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LoadFailure why;
  };
  const auto half = [](const std::vector<uint8_t>& b) {
    return std::vector<uint8_t>(b.begin(), b.begin() + long(b.size() / 2));
  };
  const Case cases[] = {
      {"png cut in half", half(png), LoadFailure::kBroken},
      {"webp cut in half", half(webp), LoadFailure::kBroken},
      {"heic cut in half", half(heic), LoadFailure::kBroken},
      {"heic of its first boxes only", heicWithoutBoxes, LoadFailure::kBroken},
      {"tiff cut in half", half(tiff), LoadFailure::kBroken},
      {"tiff of its header only", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 8), LoadFailure::kBroken},
      {"png claiming 100000 x 100000", hugePng, LoadFailure::kTooLarge},
      {"png claiming 108 megapixels", tallPng, LoadFailure::kTooLarge},
      {"webp claiming 100000 x 100000", hugeWebp, LoadFailure::kTooLarge},
      {"heic claiming 100000 x 100000", hugeHeic, LoadFailure::kTooLarge},
      {"tiff claiming 100000 x 100000", TiffClaiming(100000, 100000), LoadFailure::kTooLarge},
      {"tiff claiming 256 megapixels", TiffClaiming(16000, 16000), LoadFailure::kTooLarge},
      {"tiff whose strip is not there", TiffClaiming(1000, 1000), LoadFailure::kBroken},
  };
  toolkit::testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "broken";
    ASSERT_TRUE(testing::WriteBytes(path, c.bytes));
    testing::AllocationWatch watch;
    const auto loaded = LoadPicture(path, Fit::ToHeight(720));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.failure, c.why) << Describe(loaded.failure);
    EXPECT_LT(watch.Largest(), 16u << 20);
    const auto memory = DecodePictureInMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(memory.failure, c.why) << Describe(memory.failure);
  }
}

// A picture far wider than high would be millions of pixels wide at the
// show's height: it is skipped as too large, whatever its kind.
TEST(LibraryKinds, APictureTooWideToShowIsSkipped) {
  toolkit::testing::TempFolder folder;
  ASSERT_TRUE(testing::WriteBytes(folder / "wide.png", testing::EncodePng(testing::SolidPixels(4000, 1, kRed))));
  EXPECT_EQ(LoadPicture(folder / "wide.png", Fit::ToHeight(720)).failure, LoadFailure::kTooLarge);
  EXPECT_TRUE(LoadPicture(folder / "wide.png", Fit::ToHeight(4)));
}

// A large PNG or TIFF is reduced while its rows come: no buffer of the whole
// picture is ever made, and it still looks the same.
TEST(LibraryKinds, LargePicturesAreReducedWhileTheyAreRead) {
  const Pixels large = testing::QuadrantPixels(3000, 2000, kRed, kGreen, kBlue, 0xF0E040);
  testing::TiffOptions tiles;
  tiles.tiled = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"png", testing::EncodePng(large)},
      {"tiff", testing::EncodeTiff(large)},
      {"tiled tiff", testing::EncodeTiff(large, tiles)},
  };
  toolkit::testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::WriteBytes(folder / "large", c.bytes));
    testing::AllocationWatch watch;
    const auto loaded = LoadPicture(folder / "large", Fit::ToHeight(200));
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_LT(watch.Largest(), size_t(3000) * 2000 * 4 / 8) << "a buffer of the whole picture";
    EXPECT_EQ(loaded->pixels.width, 300);
    EXPECT_EQ(loaded->pixels.height, 200);
    EXPECT_EQ(loaded->naturalWidth, 3000);
    EXPECT_LE(ColourDistance(ColourAt(loaded->pixels, 70, 50), kRed), 1);
    EXPECT_LE(ColourDistance(ColourAt(loaded->pixels, 230, 150), 0xF0E040), 1);
  }
}

TEST(LibraryKinds, AGivenUpLoadSaysSo) {
  toolkit::testing::TempFolder folder;
  const Pixels picture = testing::QuadrantPixels(64, 48, kRed, kGreen, kBlue, 0xF0E040);
  const std::atomic<bool> cancelled{true};
  LoadOptions options;
  options.cancelled = &cancelled;
  for (const auto& bytes : {testing::EncodePng(picture), testing::EncodeWebp(picture), testing::EncodeHeif(picture),
                            testing::EncodeTiff(picture)}) {
    ASSERT_TRUE(testing::WriteBytes(folder / "picture", bytes));
    EXPECT_EQ(LoadPicture(folder / "picture", Fit::ToHeight(48), options).failure, LoadFailure::kCancelled);
  }
}

// The kinds are told by their first bytes, whatever the name says.
TEST(LibraryKinds, AreToldByTheirFirstBytes) {
  const Pixels picture = testing::SolidPixels(16, 16, kRed);
  testing::HeifOptions avif;
  avif.avif = true;
  struct Case {
    std::vector<uint8_t> bytes;
    PictureKind kind;
  };
  const Case cases[] = {
      {testing::EncodePng(picture), PictureKind::kPng},
      {testing::EncodeWebp(picture), PictureKind::kWebp},
      {testing::EncodeHeif(picture), PictureKind::kHeif},
      {testing::EncodeHeif(picture, avif), PictureKind::kHeif},
      {testing::EncodeTiff(picture), PictureKind::kTiff},
      {{'M', 'M', 0, 42, 0, 0, 0, 8}, PictureKind::kTiff},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, PictureKind::kUnknown},
      {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'}, PictureKind::kUnknown},  // a video
  };
  for (const Case& c : cases) EXPECT_EQ(SniffKind(c.bytes.data(), c.bytes.size()), c.kind);
}

}  // namespace
}  // namespace imaging
