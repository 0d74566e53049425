#include "startup/preview_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool IsBlack(uint32_t pixel) { return ((pixel >> 16) & 0xFF) < 24 && ((pixel >> 8) & 0xFF) < 24 && (pixel & 0xFF) < 24; }

TEST(PreviewPictureTest, TheBuiltInStillIs152By112WithTheMirrorOnBlack) {
  const startup::PreviewPicture& picture = startup::BuiltInPreviewPicture();
  ASSERT_EQ(picture.width, 152);
  ASSERT_EQ(picture.height, 112);
  ASSERT_EQ(picture.pixels.size(), 152u * 112u);
  // The picture stands in the upper two thirds (its top row is sky), the
  // black screen shows beside it, and the rippled copy below reaches to the
  // bottom, never filling a whole row.
  EXPECT_FALSE(IsBlack(picture.At(60, 0)));
  EXPECT_TRUE(IsBlack(picture.At(151, 0)));
  int blackInMirror = 0;
  for (int y = 76; y < 112; ++y) {
    for (int x = 0; x < 152; ++x) blackInMirror += IsBlack(picture.At(x, y)) ? 1 : 0;
  }
  EXPECT_GT(blackInMirror, 36 * 20);
  EXPECT_FALSE(IsBlack(picture.At(60, 111)));
}

TEST(PreviewPictureTest, BytesThatAreNotAJpegDecodeToNothing) {
  const std::vector<std::string> notPictures = {
      "",
      "GIF89a not a jpeg at all",
      std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11),  // a header cut short
      std::string(64, '\xFF'),
  };
  for (const std::string& bytes : notPictures) {
    EXPECT_FALSE(startup::DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).has_value())
        << bytes.size() << " bytes";
  }
}

}  // namespace
