// The mirror surface: the upside-down copy of the picture on screen, as a
// texture of the show's renderer, from which every frame copies single rows.
// One owner holds it; it is released when the next picture loads and when the
// show ends, and releasing it again does nothing.
#pragma once

#include <SDL.h>

#include <memory>

#include "imaging/picture.h"

namespace saver {

// The show draws the pixels the picture library decodes.
using Pixels = imaging::Pixels;

class MemoryImage {
 public:
  MemoryImage() = default;
  ~MemoryImage() { Free(); }
  MemoryImage(MemoryImage&& other) noexcept;
  MemoryImage& operator=(MemoryImage&& other) noexcept;
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // Releases the surface and empties the record.
  void Free();

  SDL_Texture* Texture() const { return texture_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Usable() const { return texture_ != nullptr; }

 private:
  friend MemoryImage MakeMirrorImage(SDL_Renderer* renderer, const Pixels& picture);
  SDL_Texture* texture_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The picture turned upside down (its top row becomes the bottom row; left
// and right stay), with linear filtering for sub-pixel placing. An empty
// record when the texture cannot be made.
MemoryImage MakeMirrorImage(SDL_Renderer* renderer, const Pixels& picture);

inline void FreeMemoryImage(MemoryImage& image) { image.Free(); }

struct TextureDeleter {
  void operator()(SDL_Texture* texture) const {
    if (texture != nullptr) SDL_DestroyTexture(texture);
  }
};
using UniqueTexture = std::unique_ptr<SDL_Texture, TextureDeleter>;

// The picture as it stands, with linear filtering; null when it cannot be made.
UniqueTexture MakePictureTexture(SDL_Renderer* renderer, const Pixels& picture);

}  // namespace saver
