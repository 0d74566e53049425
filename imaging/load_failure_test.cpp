// Why a load fails, the same on every system: the files are made here byte
// by byte, so the test needs nothing but the library and the program's own
// pictures, and runs on both builds (under Wine for Windows, where the files
// are read with the Windows API and JPEG goes through the Windows Imaging
// Component).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/skin_pictures.h"
#include "imaging/picture.h"
#include "toolkit/testing/temp_folder.h"

namespace imaging {
namespace {

void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 24-bit BMP of width x height, all one grey, that may claim another size.
std::string Bmp(int width, int height, int32_t claimedWidth = 0, int32_t claimedHeight = 0) {
  const int row = (width * 3 + 3) & ~3;
  std::string out = "BM";
  Put32(out, uint32_t(54 + row * height));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, uint32_t(claimedWidth != 0 ? claimedWidth : width));
  Put32(out, uint32_t(claimedHeight != 0 ? claimedHeight : height));
  Put16(out, 1);
  Put16(out, 24);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  out.append(size_t(row) * size_t(height), char(0x80));
  return out;
}

TEST(LoadFailure, EachFileSaysWhyItGivesNoPicture) {
  toolkit::testing::TempFolder folder;
  const std::string jpeg(reinterpret_cast<const char*>(assets::skin_button_up), assets::skin_button_up_size);
  struct Case {
    const char* name;
    std::string bytes;
    LoadFailure why;
  };
  const Case cases[] = {
      {"fine.bmp", Bmp(4, 3), LoadFailure::kNone},
      {"text.jpg", "hello world\n", LoadFailure::kUnknownKind},
      {"empty.gif", "", LoadFailure::kUnknownKind},
      {"cut.bmp", Bmp(4, 3).substr(0, 30), LoadFailure::kBroken},
      {"pixels_cut.bmp", Bmp(40, 30).substr(0, 300), LoadFailure::kBroken},
      {"header_only.jpg", jpeg.substr(0, 20), LoadFailure::kBroken},
      {"claims_60000.bmp", Bmp(2, 2, 60000, 60000), LoadFailure::kTooLarge},
      {"claims_60000.gif", std::string("GIF89a\x60\xEA\x60\xEA\x00\x00\x00;", 14), LoadFailure::kTooLarge},
  };
  for (const Case& c : cases) {
    const auto loaded = LoadScaledPicture(folder.Write(c.name, c.bytes), 20);
    EXPECT_EQ(loaded.has_value(), c.why == LoadFailure::kNone) << c.name;
    EXPECT_EQ(loaded.failure, c.why) << c.name << ": " << Describe(loaded.failure);
  }
  EXPECT_EQ(LoadScaledPicture(folder / "missing.bmp", 20).failure, LoadFailure::kNotFound);
  EXPECT_EQ(LoadScaledPicture(folder / "missing/missing.bmp", 20).failure, LoadFailure::kNotFound);
  EXPECT_EQ(LoadScaledPicture(folder.MakeFolder("folder.bmp"), 20).failure, LoadFailure::kNotRegularFile);
}

TEST(LoadFailure, TheProgramsOwnPicturesDecodeFromMemory) {
  const auto hand = DecodePictureInMemory(assets::skin_hand, assets::skin_hand_size);
  ASSERT_TRUE(hand) << Describe(hand.failure);
  EXPECT_EQ(hand->pixels.width, 32);
  EXPECT_EQ(hand->hotX, 12);
  EXPECT_EQ(hand->hotY, 1);
  const auto face = DecodePictureInMemory(assets::skin_button_up, assets::skin_button_up_size);
  ASSERT_TRUE(face) << Describe(face.failure);
  EXPECT_EQ(face->pixels.width, 95);
  EXPECT_EQ(face->pixels.height, 22);
  const std::string bmp = Bmp(5, 4);
  const auto grey = DecodePictureInMemory(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->pixels.rgba[0], 0x80);
  EXPECT_EQ(DecodePictureInMemory(assets::skin_hand, 40).failure, LoadFailure::kBroken);
}

}  // namespace
}  // namespace imaging
