#include "saver/memory_image.h"

#include <gtest/gtest.h>

#include "imaging/testing/picture_writers.h"

namespace saver {
namespace {

namespace testing = imaging::testing;

// A renderer drawing into memory: needs no display.
class SoftwareTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
  }
  // Draws the texture 1:1 at the top-left and reads back one pixel.
  uint32_t Drawn(SDL_Texture* texture, int x, int y) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int w = 0;
    int h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    const SDL_Rect place{0, 0, w, h};
    SDL_RenderCopy(renderer_, texture, nullptr, &place);
    SDL_RenderPresent(renderer_);
    const auto* bytes = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return (static_cast<uint32_t>(bytes[0]) << 16) | (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
  }
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareTarget, MirrorIsThePictureUpsideDownNotSideways) {
  // Top-left red, top-right green, bottom-left blue, bottom-right yellow.
  const Pixels picture = testing::QuadrantPixels(6, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00);
  MemoryImage mirror = MakeMirrorImage(renderer_, picture);
  ASSERT_TRUE(mirror.Usable());
  EXPECT_EQ(mirror.Width(), 6);
  EXPECT_EQ(mirror.Height(), 4);
  EXPECT_EQ(Drawn(mirror.Texture(), 0, 0), 0x0000FFu);  // the bottom row comes first
  EXPECT_EQ(Drawn(mirror.Texture(), 5, 0), 0xFFFF00u);
  EXPECT_EQ(Drawn(mirror.Texture(), 0, 3), 0xFF0000u);
  EXPECT_EQ(Drawn(mirror.Texture(), 5, 3), 0x00FF00u);

  const UniqueTexture upright = MakePictureTexture(renderer_, picture);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(Drawn(upright.get(), 0, 0), 0xFF0000u);
  EXPECT_EQ(Drawn(upright.get(), 5, 3), 0xFFFF00u);
}

TEST_F(SoftwareTarget, ReleasingTwiceOrAnEmptyRecordDoesNoHarm) {
  MemoryImage empty;
  FreeMemoryImage(empty);
  FreeMemoryImage(empty);
  EXPECT_FALSE(empty.Usable());

  MemoryImage mirror = MakeMirrorImage(renderer_, testing::SolidPixels(3, 3, 0x123456));
  ASSERT_TRUE(mirror.Usable());
  MemoryImage moved = std::move(mirror);
  EXPECT_FALSE(mirror.Usable());  // one owner only
  FreeMemoryImage(moved);
  FreeMemoryImage(moved);
  EXPECT_FALSE(moved.Usable());
  EXPECT_EQ(moved.Height(), 0);

  // A picture without pixels, or one whose buffer is short, makes no surface.
  EXPECT_FALSE(MakeMirrorImage(renderer_, Pixels{}).Usable());
  Pixels shortBuffer = testing::SolidPixels(4, 4, 0xFFFFFF);
  shortBuffer.rgba.resize(10);
  EXPECT_FALSE(MakeMirrorImage(renderer_, shortBuffer).Usable());
  EXPECT_EQ(MakePictureTexture(renderer_, shortBuffer), nullptr);
}

}  // namespace
}  // namespace saver
