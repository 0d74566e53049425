// The Windows dialog's pictures as Windows decodes them: the skin compiled
// into the program, and picture files for the preview.
#include "dialog/skin_win32.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dialog/preview_loader.h"
#include "toolkit/testing/temp_folder.h"

namespace assets {
// The embedded button face, declared here so that a test can write its bytes out as a file and
// preview it.
extern const unsigned char skin_button_up[];
extern const std::size_t skin_button_up_size;
}  // namespace assets

namespace dialog::win32 {
namespace {

using toolkit::testing::TempFolder;

// WIC objects live in the thread's COM apartment, as in the dialog.
class WindowsPictures : public ::testing::Test {
 protected:
  // An apartment that already exists on the thread answers S_FALSE, which SUCCEEDED accepts and
  // which still needs the matching CoUninitialize in TearDown.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

// The colour at (x, y) of a bitmap, as 0xRRGGBB.
uint32_t PixelOf(const Bitmap& bitmap, int x, int y) {
  // The bitmap must not be selected into another context while it is read. GetPixel answers with
  // red in the lowest byte, hence the repacking, and a point outside the bitmap gives CLR_INVALID,
  // which comes out as white.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap.Handle());
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}
// The shift binds tighter than the mask, so this is (c >> 16) & 0xFF. The channels are returned as
// int so that the differences the tests take can go below zero.
int Red(uint32_t c) { return c >> 16 & 0xFF; }
int Green(uint32_t c) { return c >> 8 & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

// BMP fields are little-endian, so the low byte goes first whatever the machine's own order; Put32
// builds on this by writing the low half first.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An uncompressed 24-bit BMP whose pixel (x, y) is colour(x, y).
template <class Colour>
std::string Bmp(int width, int height, Colour colour) {
  // BMP rows are padded to a multiple of four bytes. A width of 200 needs 600 and no padding,
  // while 16385 needs 49155 and is rounded up to 49156.
  const int row = (width * 3 + 3) & ~3;
  std::string out = "BM";
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header, so the
  // file size is 54 plus all padded rows.
  Put32(out, static_cast<uint32_t>(54 + row * height));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, 24);
  // The rest of the info header: zero compression means plain RGB, and for such a file the image
  // size, resolution and colour counts may be left at zero.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  // A positive height in the header means the bottom row is stored first, so y runs downwards
  // while `colour` is still asked in top-down coordinates.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8 & 0xFF);
      out += static_cast<char>(c >> 16 & 0xFF);
    }
    out.append(static_cast<size_t>(row - width * 3), '\0');
  }
  return out;
}

// A member pointer lets one loop check both cursors of a loaded skin against their expected hot
// spots.
struct PointerCase {
  const char* name;
  HCURSOR Skin::*pointer;
  DWORD hotX, hotY;
};

TEST_F(WindowsPictures, TheSkinComesOutOfTheProgramAtTheSizesOfTheLayout) {
  const Skin skin = LoadSkin();
  struct Case {
    const char* name;
    const Bitmap Skin::*picture;
    int width, height;
  };
  for (const Case& c : {Case{"marble", &Skin::marble, 560, 20}, Case{"header", &Skin::header, 95, 22},
                        Case{"button up", &Skin::buttonUp, 95, 22}, Case{"button down", &Skin::buttonDown, 95, 22},
                        Case{"check off", &Skin::checkOff, 12, 12}, Case{"check on", &Skin::checkOn, 12, 12},
                        Case{"option off", &Skin::optionOff, 13, 13}, Case{"option on", &Skin::optionOn, 13, 13}}) {
    const Bitmap& picture = skin.*c.picture;
    // An empty bitmap means its picture was not decoded; stopping here keeps the colour checks
    // below from reading a bitmap that does not exist.
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(picture.Width(), c.width) << c.name;
    EXPECT_EQ(picture.Height(), c.height) << c.name;
  }
  // The faces are blue, the pressed one paler; the marks tell on from off.
  const uint32_t up = PixelOf(skin.buttonUp, 47, 15), down = PixelOf(skin.buttonDown, 47, 15);
  // Colours are compared by margins instead of exact values, which leaves room for small decoding
  // differences. The sample point (47, 15) lies on the middle column of a face 95 wide.
  EXPECT_GT(Blue(up), Red(up) + 40);
  EXPECT_GT(Red(down) + Green(down), Red(up) + Green(up) + 60);
  // Pixel (6, 6) is at the middle of the marks, which are 12 or 13 pixels across, so it shows the
  // state and not the frame.
  EXPECT_GT(Blue(PixelOf(skin.checkOn, 6, 6)), Red(PixelOf(skin.checkOn, 6, 6)) + 60);
  EXPECT_GT(Red(PixelOf(skin.checkOff, 6, 6)), 200);
  EXPECT_GT(Red(PixelOf(skin.optionOn, 6, 6)), Blue(PixelOf(skin.optionOn, 6, 6)) + 80);
  EXPECT_GT(Blue(PixelOf(skin.optionOff, 6, 6)), 200);
  // The marble is grey, the header plate light with a dark rim.
  const uint32_t marble = PixelOf(skin.marble, 100, 10);
  // In a grey the channels are nearly equal, so a small gap between red and blue is enough here.
  EXPECT_LT(std::abs(Red(marble) - Blue(marble)), 25);
  EXPECT_GT(Red(PixelOf(skin.header, 40, 10)), 200);
  EXPECT_LT(Red(PixelOf(skin.header, 0, 0)), 100);
}

TEST_F(WindowsPictures, ThePointersKeepTheirHotSpotsAndTheIconIs32By32) {
  const Skin skin = LoadSkin();
  for (const PointerCase& c : {PointerCase{"hand", &Skin::hand, 12, 1}, PointerCase{"link", &Skin::link, 12, 10}}) {
    ICONINFO info{};
    // The null test comes first, so GetIconInfo is asked only about a cursor that was made. Each
    // successful call hands over fresh bitmaps that the test has to delete itself.
    ASSERT_TRUE(skin.*c.pointer != nullptr && GetIconInfo(skin.*c.pointer, &info)) << c.name;
    EXPECT_FALSE(info.fIcon) << c.name;
    EXPECT_EQ(info.xHotspot, c.hotX) << c.name;
    EXPECT_EQ(info.yHotspot, c.hotY) << c.name;
    BITMAP mask{};
    // Only the width is checked: a cursor without a colour bitmap keeps two masks stacked in one
    // bitmap of double height, while the width is the same either way. For the same reason
    // hbmColor may be null below.
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32) << c.name;
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  ICONINFO info{};
  ASSERT_TRUE(skin.icon != nullptr && GetIconInfo(skin.icon, &info));
  EXPECT_TRUE(info.fIcon);
  // The size is read from the colour bitmap, so the icon has to have one.
  ASSERT_NE(info.hbmColor, nullptr);
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 32);
  EXPECT_EQ(colour.bmHeight, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

// The preview decodes through the picture library as the show does; on
// Windows that is WIC for JPEG and the program's own BMP and GIF readers.
std::optional<imaging::Picture> Preview(const std::string& path) {
  // The flag stays false for the whole call, so an empty result comes from the file and not from a
  // cancelled load.
  const std::atomic<bool> cancelled{false};
  return PreviewLoader::DecodeForPreview(path, cancelled);
}

TEST_F(WindowsPictures, PreviewPicturesKeepTheirOwnSizeAndComeAtTheBoxsSize) {
  TempFolder folder;
  // The file name is not ASCII, so the path must survive conversion on its way to the file system.
  // The picture is red for x below 100 and blue from there on, which shows up any mirroring or
  // channel swap.
  const auto halves = Preview(
      folder.Write("左右.bmp", Bmp(200, 100, [](int x, int) { return x < 100 ? 0xFF0000u : 0x0000FFu; })));
  ASSERT_TRUE(halves);
  EXPECT_EQ(halves->naturalWidth, 200);
  EXPECT_EQ(halves->naturalHeight, 100);
  LoadingSurface surface;
  surface.Hold(*halves);
  // Hold keeps the natural width of 200 while the pixels come at 100 by 50, half of each side. The
  // colours then meet at x = 50, and the samples at 10 and 90 lie well clear of that edge.
  EXPECT_EQ(surface.width, 200);
  EXPECT_EQ(surface.pixels.Width(), 100);
  EXPECT_EQ(surface.pixels.Height(), 50);
  EXPECT_EQ(surface.pixels.At(10, 25), 0xFF0000u);
  EXPECT_EQ(surface.pixels.At(90, 25), 0x0000FFu);

  // The string is built with an explicit size because picture data may contain zero bytes. The
  // expected 95 by 22 is the size the button face has in the skin.
  const auto face = Preview(folder.Write(
      "face.jpg", std::string(reinterpret_cast<const char*>(assets::skin_button_up), assets::skin_button_up_size)));
  ASSERT_TRUE(face);
  EXPECT_EQ(face->naturalWidth, 95);
  EXPECT_EQ(face->naturalHeight, 22);

  // Two pixels, red and transparent: the transparent one stands on black.
  const std::string gifBytes =
      std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) + std::string("\xFF\x00\x00\x00\xFF\x00", 6) +
      std::string("\x21\xF9\x04\x01\x00\x00\x01\x00", 8) +
      std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10) + std::string("\x02\x02\x44\x0A\x00\x3B", 6);
  // Each piece of the GIF is given its length for the same reason: built from a bare literal, a
  // string would end at the first zero byte.
  const auto gif = Preview(folder.Write("two.gif", gifBytes));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->naturalWidth, 2);
  // The same surface is used again, so this also covers replacing a picture already held. With two
  // source pixels across the box, x = 5 lies in the left one and x = 95 in the right one.
  surface.Hold(*gif);
  EXPECT_GT(Red(surface.pixels.At(5, 25)), 200);
  EXPECT_LT(Red(surface.pixels.At(95, 25)) + Green(surface.pixels.At(95, 25)), 40);
}

TEST_F(WindowsPictures, WhatIsNoPictureOrTooWideIsNotPreviewed) {
  TempFolder folder;
  // This file is never written, so the load fails on opening; the next one exists but holds plain
  // text under a picture's name.
  EXPECT_FALSE(Preview(folder / "missing.bmp"));
  EXPECT_FALSE(Preview(folder.Write("text.jpg", "not a picture at all")));
  const auto black = [](int, int) { return 0u; };
  // The two widths stand on either side of the limit: 16384 is still previewed and 16385 is
  // refused. One row is enough, which keeps the files near 49 KB.
  EXPECT_TRUE(Preview(folder.Write("widest.bmp", Bmp(16384, 1, black))));
  EXPECT_FALSE(Preview(folder.Write("wider.bmp", Bmp(16385, 1, black))));
}

}  // namespace
}  // namespace dialog::win32
