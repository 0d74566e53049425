#include "saver/memory_image.h"

#include <gtest/gtest.h>

#include "imaging/testing/picture_writers.h"

namespace saver {
namespace {

namespace testing = imaging::testing;

uint32_t At(const MemoryImage& image, int x, int y) { return image.Row(y)[x]; }

TEST(MemoryImage, MirrorIsThePictureUpsideDownNotSideways) {
  // Top-left red, top-right green, bottom-left blue, bottom-right yellow.
  const Pixels picture = testing::QuadrantPixels(6, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00);
  MemoryImage mirror = MakeMirrorImage(picture);
  ASSERT_TRUE(mirror.Usable());
  EXPECT_EQ(mirror.Width(), 6);
  EXPECT_EQ(mirror.Height(), 4);
  EXPECT_EQ(At(mirror, 0, 0), 0x0000FFu);  // the bottom row comes first
  EXPECT_EQ(At(mirror, 5, 0), 0xFFFF00u);
  EXPECT_EQ(At(mirror, 0, 3), 0xFF0000u);
  EXPECT_EQ(At(mirror, 5, 3), 0x00FF00u);
}

TEST(MemoryImage, TransparentPixelsShowTheBlackBehindThePicture) {
  Pixels picture = testing::SolidPixels(2, 1, 0x80C0FF);
  picture.rgba[3] = 0;    // left pixel: transparent
  picture.rgba[7] = 128;  // right pixel: half covering
  const MemoryImage mirror = MakeMirrorImage(picture);
  ASSERT_TRUE(mirror.Usable());
  EXPECT_EQ(At(mirror, 0, 0), 0x000000u);
  EXPECT_EQ(At(mirror, 1, 0), 0x406080u);
}

TEST(MemoryImage, ReleasingTwiceOrAnEmptyRecordDoesNoHarm) {
  MemoryImage empty;
  FreeMemoryImage(empty);
  FreeMemoryImage(empty);
  EXPECT_FALSE(empty.Usable());

  MemoryImage mirror = MakeMirrorImage(testing::SolidPixels(3, 3, 0x123456));
  ASSERT_TRUE(mirror.Usable());
  MemoryImage moved = std::move(mirror);
  EXPECT_FALSE(mirror.Usable());  // one owner only
  EXPECT_EQ(mirror.Width(), 0);
  EXPECT_TRUE(moved.Usable());
  EXPECT_EQ(At(moved, 2, 2), 0x123456u);
  FreeMemoryImage(moved);
  FreeMemoryImage(moved);
  EXPECT_FALSE(moved.Usable());
  EXPECT_EQ(moved.Height(), 0);

  // A picture without pixels, or one whose buffer is short, makes no surface.
  EXPECT_FALSE(MakeMirrorImage(Pixels{}).Usable());
  Pixels shortBuffer = testing::SolidPixels(4, 4, 0xFFFFFF);
  shortBuffer.rgba.resize(10);
  EXPECT_FALSE(MakeMirrorImage(shortBuffer).Usable());
}

}  // namespace
}  // namespace saver
