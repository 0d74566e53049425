// The persistent images: tiling, the raised edge, the stretch, and the skin
// pictures compiled into the program.
#include "dialog/surface.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "dialog/skin_pictures.h"
#include "imaging/picture.h"

namespace dialog {
namespace {

// A strip whose every pixel names its own position, so a tile's origin can
// be read back from any pixel of the target.
Surface NumberedStrip(int w, int h) {
  Surface strip(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) strip.Set(x, y, static_cast<uint32_t>(x << 8 | y) | 0x800000);
  return strip;
}

TEST(TileBackground, CoversTheWholeBoxWithTilesFromTheTopLeftCorner) {
  // A box wider and taller than a whole number of tiles, as the dialog's are.
  Surface target(553, 489, 0);
  const Surface strip = NumberedStrip(560, 20);
  TileBackground(target, strip, 553, 489);
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) {
      ASSERT_EQ(target.At(x, y), strip.At(x % 560, y % 20)) << x << "," << y;
    }
  }
}

TEST(TileBackground, ReachesTheRightEdgeOfABoxWiderThanTheStrip) {
  Surface target(1300, 45, 0);
  const Surface strip = NumberedStrip(560, 20);
  TileBackground(target, strip, 1300, 45);
  EXPECT_EQ(target.At(1299, 44), strip.At(1299 % 560, 44 % 20));
  EXPECT_EQ(target.At(560, 0), strip.At(0, 0));
}

TEST(Surface, BlitClipsAtEveryEdge) {
  Surface target(4, 4, 0x111111);
  Surface source(3, 3, 0xABCDEF);
  target.Blit(source, -1, 2);
  EXPECT_EQ(target.At(0, 2), 0xABCDEFu);
  EXPECT_EQ(target.At(1, 3), 0xABCDEFu);
  EXPECT_EQ(target.At(2, 2), 0x111111u);
  EXPECT_EQ(target.At(0, 1), 0x111111u);
  target.Blit(source, 10, 10);  // entirely outside: nothing happens
  EXPECT_EQ(target.At(3, 3), 0x111111u);
}

TEST(Surface, StretchTakesTheSourcePixelUnderEachCentre) {
  // 200 x 100 picture: left half red, right half blue, shown as 100 x 50.
  Surface picture(200, 100, 0xFF0000);
  for (int y = 0; y < 100; ++y)
    for (int x = 100; x < 200; ++x) picture.Set(x, y, 0x0000FF);
  Surface box(100, 50, 0xE0E0E0);
  box.StretchFrom(picture, 100, 50);
  EXPECT_EQ(box.At(49, 25), 0xFF0000u);
  EXPECT_EQ(box.At(50, 25), 0x0000FFu);
  EXPECT_EQ(box.At(99, 49), 0x0000FFu);
}

TEST(DrawRaisedEdge, LightTopLeftAndDarkBottomRightInTwoRings) {
  Surface box(100, 50, 0x123456);
  DrawRaisedEdge(box, 100, 50);
  EXPECT_EQ(box.At(0, 0), kEdgeLight);
  EXPECT_EQ(box.At(50, 0), kEdgeLight);
  EXPECT_EQ(box.At(0, 25), kEdgeLight);
  EXPECT_EQ(box.At(1, 1), kEdgeHighlight);
  EXPECT_EQ(box.At(99, 25), kEdgeDarkShadow);
  EXPECT_EQ(box.At(50, 49), kEdgeDarkShadow);
  EXPECT_EQ(box.At(98, 25), kEdgeShadow);
  EXPECT_EQ(box.At(50, 48), kEdgeShadow);
  EXPECT_EQ(box.At(99, 0), kEdgeDarkShadow);  // the corners belong to the dark side
  EXPECT_EQ(box.At(2, 2), 0x123456u);         // the inside is untouched
}

// --- skin pictures ---------------------------------------------------------
// The skin as the build embeds it, decoded by the picture library as both
// dialogs decode it.

uint32_t Read16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Read32(const unsigned char* p) { return Read16(p) | Read16(p + 2) << 16; }

struct SkinCase {
  const char* name;
  const unsigned char* bytes;
  size_t size;
  int width, height;
};

TEST(Skin, EveryPictureDecodesAtItsSize) {
  const SkinCase cases[] = {{"marble", assets::skin_marble, assets::skin_marble_size, 560, 20},
                            {"header", assets::skin_header, assets::skin_header_size, 95, 22},
                            {"button up", assets::skin_button_up, assets::skin_button_up_size, 95, 22},
                            {"button down", assets::skin_button_down, assets::skin_button_down_size, 95, 22},
                            {"check off", assets::skin_check_off, assets::skin_check_off_size, 12, 12},
                            {"check on", assets::skin_check_on, assets::skin_check_on_size, 12, 12},
                            {"option off", assets::skin_option_off, assets::skin_option_off_size, 13, 13},
                            {"option on", assets::skin_option_on, assets::skin_option_on_size, 13, 13}};
  for (const SkinCase& c : cases) {
    const auto picture = imaging::DecodePictureInMemory(c.bytes, c.size);
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(picture->pixels.width, c.width) << c.name;
    EXPECT_EQ(picture->pixels.height, c.height) << c.name;
    // Opaque all over: the faces and marks are drawn on the marble's colour.
    for (size_t i = 3; i < picture->pixels.rgba.size(); i += 4) ASSERT_EQ(picture->pixels.rgba[i], 255) << c.name;
  }
  // The bitmaps are 24-bit files, the faces and marks JPEG.
  EXPECT_EQ(Read16(assets::skin_marble + 28), 24u);
  EXPECT_EQ(Read16(assets::skin_header + 28), 24u);
  EXPECT_EQ(assets::skin_button_up[0], 0xFF);
  EXPECT_EQ(assets::skin_button_up[1], 0xD8);
}

TEST(Skin, PointersAndIconWithTheirColoursAndHotSpots) {
  struct Case {
    const unsigned char* bytes;
    size_t size;
    unsigned type, bits;
    int hotX, hotY;
  };
  const Case cases[] = {{assets::skin_hand, assets::skin_hand_size, 2, 4, 12, 1},
                        {assets::skin_link_hand, assets::skin_link_hand_size, 2, 1, 12, 10},
                        {assets::skin_icon, assets::skin_icon_size, 1, 8, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_GE(c.size, 22u + 40u);
    EXPECT_EQ(Read16(c.bytes + 2), c.type);
    const uint32_t offset = Read32(c.bytes + 18);
    EXPECT_EQ(Read16(c.bytes + offset + 14), c.bits);
    const auto picture = imaging::DecodePictureInMemory(c.bytes, c.size);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.width, 32);
    EXPECT_EQ(picture->pixels.height, 32);
    EXPECT_EQ(picture->hotX, c.hotX);
    EXPECT_EQ(picture->hotY, c.hotY);
  }
  // The hot spot of a hand lies on the tip of its finger: opaque there,
  // transparent in the far corner.
  const auto hand = imaging::DecodePictureInMemory(assets::skin_hand, assets::skin_hand_size);
  ASSERT_TRUE(hand);
  EXPECT_EQ(hand->pixels.rgba[(1 * 32 + 12) * 4 + 3], 255);
  EXPECT_EQ(hand->pixels.rgba[(31 * 32 + 31) * 4 + 3], 0);
}

TEST(Skin, TruncatedPicturesDecodeToNothing) {
  EXPECT_FALSE(imaging::DecodePictureInMemory(assets::skin_marble, 100));
  EXPECT_FALSE(imaging::DecodePictureInMemory(assets::skin_hand, 60));
  EXPECT_FALSE(imaging::DecodePictureInMemory(assets::skin_button_up, assets::skin_button_up_size / 2));
}

}  // namespace
}  // namespace dialog
