#include "saver/memory_image.h"

#include <cstring>
#include <utility>
#include <vector>

namespace saver {
namespace {

SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height, const uint8_t* rgba) {
  if (renderer == nullptr || width <= 0 || height <= 0) return nullptr;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return nullptr;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  if (SDL_UpdateTexture(texture, nullptr, rgba, width * 4) != 0) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  return texture;
}

bool WellFormed(const Pixels& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgba.size() >= static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
}

}  // namespace

MemoryImage::MemoryImage(MemoryImage&& other) noexcept
    : texture_(std::exchange(other.texture_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

MemoryImage& MemoryImage::operator=(MemoryImage&& other) noexcept {
  if (this != &other) {
    Free();
    texture_ = std::exchange(other.texture_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

void MemoryImage::Free() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  width_ = 0;
  height_ = 0;
}

MemoryImage MakeMirrorImage(SDL_Renderer* renderer, const Pixels& picture) {
  MemoryImage image;
  if (!WellFormed(picture)) return image;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  std::vector<uint8_t> flipped(rowBytes * static_cast<size_t>(picture.height));
  for (int row = 0; row < picture.height; ++row) {
    std::memcpy(flipped.data() + rowBytes * static_cast<size_t>(row),
                picture.rgba.data() + rowBytes * static_cast<size_t>(picture.height - 1 - row), rowBytes);
  }
  image.texture_ = MakeTexture(renderer, picture.width, picture.height, flipped.data());
  if (image.texture_ != nullptr) {
    image.width_ = picture.width;
    image.height_ = picture.height;
  }
  return image;
}

UniqueTexture MakePictureTexture(SDL_Renderer* renderer, const Pixels& picture) {
  if (!WellFormed(picture)) return nullptr;
  return UniqueTexture(MakeTexture(renderer, picture.width, picture.height, picture.rgba.data()));
}

}  // namespace saver
