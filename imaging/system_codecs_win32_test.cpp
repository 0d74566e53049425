// The kinds the Windows build reads through the system's codecs, through
// the real LoadPicture under Wine or Windows: the red corner where it
// belongs, upright, alpha kept for the show's black, 16-bit channels
// rounded, embedded colour profiles applied, broken and forged files refused,
// and a clear reason where the system has no codec for a kind.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/jpeg_decoder.h"
#include "imaging/picture.h"
#include "imaging/testing/plain_pictures.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/wic_decoder_win32.h"

namespace imaging {
namespace {

using testing::EncodePlainPng;
using testing::EncodePlainTiff;
using testing::PlainPictureOptions;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

void Put(Pixels& pixels, int x, int y, uint32_t colour, uint8_t alpha = 255) {
  uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
  p[0] = uint8_t(colour >> 16), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour), p[3] = alpha;
}

// The top-left quadrant one colour, the rest another; the lower right
// quadrant transparent when `clearCorner`.
Pixels Quadrants(int width, int height, uint32_t corner, uint32_t rest, bool clearCorner = false) {
  Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2, top = y < height / 2;
      Put(pixels, x, y, left && top ? corner : rest, clearCorner && !left && !top ? 0 : 255);
    }
  return pixels;
}

// What, stored, stands upright with its top-left corner where the stored
// orientation's turn puts it: the stored pixel that becomes upright (0, 0).
Pixels StoredFor(const Pixels& upright, int orientation) {
  // The inverse turns of ApplyExifOrientation: 6 <-> 8, the others their own.
  const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  return ApplyExifOrientation(upright, inverse);
}

uint32_t ColourAt(const Pixels& pixels, int x, int y) {
  const uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
uint8_t AlphaAt(const Pixels& pixels, int x, int y) { return pixels.rgba[(size_t(y) * pixels.width + x) * 4 + 3]; }
int Distance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (const int shift : {16, 8, 0})
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

std::vector<uint8_t> EncodeWithWic(const Pixels& pixels, const GUID& container) {
  std::vector<uint8_t> out;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return out;
  IWICImagingFactory* factory = nullptr;
  IStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  IPropertyBag2* bag = nullptr;
  std::vector<uint8_t> bgr;
  for (size_t i = 0; i < pixels.rgba.size(); i += 4)
    bgr.insert(bgr.end(), {pixels.rgba[i + 2], pixels.rgba[i + 1], pixels.rgba[i]});
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
      SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, &bag)) && SUCCEEDED(frame->Initialize(bag)) &&
      SUCCEEDED(frame->SetSize(pixels.width, pixels.height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
      format == GUID_WICPixelFormat24bppBGR &&
      SUCCEEDED(frame->WritePixels(pixels.height, pixels.width * 3, UINT(bgr.size()), bgr.data())) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit())) {
    HGLOBAL global = nullptr;
    if (SUCCEEDED(::GetHGlobalFromStream(stream, &global))) {
      const auto* bytes = static_cast<const uint8_t*>(::GlobalLock(global));
      STATSTG stat{};
      stream->Stat(&stat, STATFLAG_NONAME);
      out.assign(bytes, bytes + stat.cbSize.QuadPart);
      ::GlobalUnlock(global);
    }
  }
  for (IUnknown* object : std::initializer_list<IUnknown*>{bag, frame, encoder, stream, factory})
    if (object != nullptr) object->Release();
  ::CoUninitialize();
  return out;
}

class SystemCodecs : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return folder_.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  LoadResult Load(const std::string& name, const std::vector<uint8_t>& bytes, int height) {
    return LoadPicture(Write(name, bytes), Fit::ToHeight(height));
  }
  toolkit::testing::TempFolder folder_;
};

enum class Kind { kPng, kTiff };
std::vector<uint8_t> Encode(Kind kind, const Pixels& pixels, const PlainPictureOptions& options) {
  return kind == Kind::kPng ? EncodePlainPng(pixels, options) : EncodePlainTiff(pixels, options);
}

// A red top-left corner, in every orientation the file can note, through
// 8 and 16 bits, with alpha and without: red at the top left, blue beside
// it, the transparent corner transparent (the show draws it on black).
TEST_F(SystemCodecs, TheRedCornerStandsUprightInEveryKind) {
  struct Case {
    Kind kind;
    const char* name;
    int bits;
    bool alpha;
    int orientation;
    bool animated;
  };
  const Case cases[] = {
      {Kind::kPng, "plain.png", 8, false, 0, false},     {Kind::kPng, "alpha.png", 8, true, 0, false},
      {Kind::kPng, "deep.png", 16, true, 0, false},      {Kind::kPng, "turned.png", 8, false, 6, false},
      {Kind::kPng, "mirrored.png", 8, true, 2, false},   {Kind::kPng, "animated.png", 8, true, 0, true},
      {Kind::kTiff, "plain.tif", 8, false, 0, false},    {Kind::kTiff, "alpha.tif", 8, true, 0, false},
      {Kind::kTiff, "deep.tif", 16, false, 0, false},    {Kind::kTiff, "deepalpha.tif", 16, true, 0, false},
      {Kind::kTiff, "turned.tif", 8, false, 8, false},   {Kind::kTiff, "upside.tif", 8, true, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixels upright = Quadrants(40, 24, kRed, kBlue, c.alpha);
    PlainPictureOptions options;
    options.bitsPerChannel = c.bits;
    options.alpha = c.alpha;
    options.orientation = c.orientation;
    options.animated = c.animated;
    const auto loaded = Load(c.name, Encode(c.kind, StoredFor(upright, c.orientation), options), 24);
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_EQ(loaded->naturalWidth, 40);
    EXPECT_EQ(loaded->naturalHeight, 24);
    const Pixels& p = loaded->pixels;
    ASSERT_EQ(p.width, 40);
    ASSERT_EQ(p.height, 24);
    EXPECT_LE(Distance(ColourAt(p, 2, 2), kRed), 2);
    EXPECT_LE(Distance(ColourAt(p, 37, 2), kBlue), 2);
    EXPECT_LE(Distance(ColourAt(p, 2, 21), kBlue), 2);
    EXPECT_EQ(AlphaAt(p, 2, 2), 255);
    EXPECT_EQ(AlphaAt(p, 37, 21), c.alpha ? 0 : 255);
  }
}

// 16-bit channels come to 8 bits by rounding: 0x10FF is 0x11 (dropping the
// low byte would give 0x10), 0x40FF 0x41, 0x7FFF still 0x7F.
TEST_F(SystemCodecs, SixteenBitChannelsAreRounded) {
  Pixels pixels = Quadrants(8, 8, 0x10407F, 0x10407F);
  PlainPictureOptions options;
  options.bitsPerChannel = 16;
  options.lowByte = 0xFF;
  for (const Kind kind : {Kind::kPng, Kind::kTiff}) {
    const auto loaded = Load(kind == Kind::kPng ? "deep.png" : "deep.tif", Encode(kind, pixels, options), 8);
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_EQ(ColourAt(loaded->pixels, 3, 3), 0x11417Fu) << (kind == Kind::kPng ? "PNG" : "TIFF");
  }
}

// The profile says stored green is red: only a reader that applied it
// shows the corner red. A profile that cannot be read leaves the pixels as
// they are, and the picture still shows.
TEST_F(SystemCodecs, AnEmbeddedProfileIsApplied) {
  const Pixels stored = Quadrants(32, 16, kGreen, kWhite);
  const auto swap = testing::RedGreenSwapProfile();
  std::vector<uint8_t> unreadable = swap;
  std::fill(unreadable.begin() + 128, unreadable.end(), 0x55);  // the tag table and its data gone
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t corner;
  };
  PlainPictureOptions swapped, broken;
  swapped.iccProfile = swap;
  broken.iccProfile = unreadable;
  const auto jpeg = EncodeWithWic(stored, GUID_ContainerFormatJpeg);
  ASSERT_FALSE(jpeg.empty());
  const Case cases[] = {
      {"swap.png", EncodePlainPng(stored, swapped), kRed},
      {"swap.tif", EncodePlainTiff(stored, swapped), kRed},
      {"swap.jpg", testing::WithIccProfileInJpeg(jpeg, swap), kRed},
      {"broken.png", EncodePlainPng(stored, broken), kGreen},
      {"broken.tif", EncodePlainTiff(stored, broken), kGreen},
      {"broken.jpg", testing::WithIccProfileInJpeg(jpeg, unreadable), kGreen},
      {"none.png", EncodePlainPng(stored), kGreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = Load(c.name, c.bytes, 16);
    ASSERT_TRUE(loaded) << Describe(loaded.failure);
    EXPECT_LE(Distance(ColourAt(loaded->pixels, 3, 3), c.corner), 24) << std::hex << ColourAt(loaded->pixels, 3, 3);
    // White is white in both (the profile keeps sRGB's white point).
    EXPECT_LE(Distance(ColourAt(loaded->pixels, 28, 12), kWhite), 8) << std::hex << ColourAt(loaded->pixels, 28, 12);
  }
}

// Files cut short or forged are refused, and cost nothing: a PNG that
// claims 100000 x 100000 pixels is too large before a pixel is decoded.
TEST_F(SystemCodecs, BrokenAndForgedFilesAreRefused) {
  const Pixels pixels = Quadrants(64, 64, kRed, kBlue);
  const auto png = EncodePlainPng(pixels);
  const auto tiff = EncodePlainTiff(pixels);
  auto forged = png;
  for (int i = 0; i < 2; ++i) {  // IHDR's width and height: 100000 each
    const size_t at = 16 + 4 * i;
    forged[at] = 0, forged[at + 1] = 0x01, forged[at + 2] = 0x86, forged[at + 3] = 0xA0;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    LoadFailure failure;
  };
  const Case cases[] = {
      {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), LoadFailure::kBroken},
      {"header.png", std::vector<uint8_t>(png.begin(), png.begin() + 33), LoadFailure::kBroken},
      {"cut.tif", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 200), LoadFailure::kBroken},
      {"forged.png", forged, LoadFailure::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = Load(c.name, c.bytes, 64);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.failure, c.failure) << Describe(loaded.failure);
  }
}

// WebP, HEIF/HEIC and AVIF need Windows' extensions for them: without one
// the reason says there is no decoder for the kind, not that the file is
// broken or no picture.
TEST_F(SystemCodecs, AKindWithoutItsCodecSaysSo) {
  // A lossless WebP of one red pixel, and the first box of a HEIC and an AVIF.
  const std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 0x1a, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L',
                                     0x0d, 0, 0, 0, 0x2f, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xfe,
                                     0x07, 0x00};
  const auto isoFile = [](const char* brand) {
    std::vector<uint8_t> box = {0, 0, 0, 24, 'f', 't', 'y', 'p'};
    box.insert(box.end(), brand, brand + 4);
    box.insert(box.end(), {0, 0, 0, 0, 'm', 'i', 'f', '1'});
    box.insert(box.end(), brand, brand + 4);
    box.insert(box.end(), 64, 0);
    return box;
  };
  struct Case {
    const char* name;
    const wchar_t* extension;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"photo.webp", L"webp", webp},
      {"photo.heic", L"heic", isoFile("heic")},
      {"photo.avif", L"avif", isoFile("avif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = Load(c.name, c.bytes, 16);
    if (toolkit::WicHasDecoderFor(c.extension)) {
      EXPECT_NE(loaded.failure, LoadFailure::kNoCodec);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(loaded.failure, LoadFailure::kNoCodec) << Describe(loaded.failure);
    }
  }
}

// A JPEG much larger than it is shown is decoded reduced (here 1/4, the
// sides rounded up), its colours where they were.
TEST_F(SystemCodecs, AJpegIsDecodedReduced) {
  const auto jpeg = EncodeWithWic(Quadrants(403, 202, kRed, kBlue), GUID_ContainerFormatJpeg);
  ASSERT_FALSE(jpeg.empty());
  const auto info = ReadJpegInfo(jpeg.data(), jpeg.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(ChooseJpegScaleDenominator(info->width, info->height, 100, 50), 4);
  const auto reduced = DecodeJpeg(jpeg.data(), jpeg.size(), 4);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->width, 101);
  EXPECT_EQ(reduced->height, 51);
  EXPECT_LE(Distance(ColourAt(*reduced, 10, 10), kRed), 8);
  EXPECT_LE(Distance(ColourAt(*reduced, 90, 10), kBlue), 8);
  const auto shown = Load("big.jpg", jpeg, 50);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels.width, 100);
  EXPECT_LE(Distance(ColourAt(shown->pixels, 5, 5), kRed), 8);
}

}  // namespace
}  // namespace imaging
