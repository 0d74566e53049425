/*
 * Builds the mirror surface from a decoded picture and hands its ownership around. MakeMirrorImage
 * checks the picture, then writes its rows in reverse order, blending each pixel onto black. A
 * record's width and height are reset whenever its pixels leave, so Usable() and the buffer agree.
 */
#include "saver/memory_image.h"

#include <utility>

namespace saver {
namespace {

// Widening before multiplying keeps large sides from overflowing int. A longer buffer is accepted
// and its tail ignored.
bool WellFormed(const Pixels& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgba.size() >= static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
}

// The picture box behind a picture is black: a transparent pixel shows it.
uint32_t OnBlack(const uint8_t* rgba) {
  const uint32_t alpha = rgba[3];
  if (alpha == 255) return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
  // Adding 127 rounds to the nearest step: channel 0x80 at alpha 128 gives (16384 + 127) / 255 =
  // 64, or 0x40.
  const auto scaled = [alpha](uint8_t channel) { return (uint32_t(channel) * alpha + 127) / 255; };
  return scaled(rgba[0]) << 16 | scaled(rgba[1]) << 8 | scaled(rgba[2]);
}

}  // namespace

// A defaulted move would copy the sizes, leaving the source Usable() without pixels.
MemoryImage::MemoryImage(MemoryImage&& other) noexcept
    : pixels_(std::exchange(other.pixels_, {})),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

MemoryImage& MemoryImage::operator=(MemoryImage&& other) noexcept {
  if (this != &other) {
    pixels_ = std::exchange(other.pixels_, {});
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

void MemoryImage::Free() {
  // Given back to the system, not kept for the next picture.
  std::vector<uint32_t>().swap(pixels_);
  width_ = 0;
  height_ = 0;
}

MemoryImage MakeMirrorImage(const Pixels& picture) {
  MemoryImage image;
  if (!WellFormed(picture)) return image;
  const size_t width = static_cast<size_t>(picture.width);
  image.pixels_.resize(width * static_cast<size_t>(picture.height));
  for (int row = 0; row < picture.height; ++row) {
    // With height 4, row 0 reads source row 3.
    const uint8_t* from = picture.rgba.data() + width * 4 * static_cast<size_t>(picture.height - 1 - row);
    uint32_t* to = image.pixels_.data() + width * static_cast<size_t>(row);
    for (size_t x = 0; x < width; ++x) to[x] = OnBlack(from + 4 * x);
  }
  image.width_ = picture.width;
  image.height_ = picture.height;
  return image;
}

}  // namespace saver
