// The mirror surface: the upside-down copy of the picture on screen, in the
// pixel format of the show's frames (0x00RRGGBB), from which every frame
// copies single rows. One owner holds it; it is released when the next
// picture loads and when the show ends, and releasing it again does nothing.
//
// Plain memory and standard C++ only: every platform's show draws from it.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture.h"

namespace saver {

// The show draws the pixels the picture library decodes.
using Pixels = imaging::Pixels;

class MemoryImage {
 public:
  MemoryImage() = default;
  MemoryImage(MemoryImage&& other) noexcept;
  MemoryImage& operator=(MemoryImage&& other) noexcept;
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // Releases the surface and empties the record.
  void Free();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Usable() const { return width_ > 0 && height_ > 0; }
  // Row y of the copy, 0 <= y < Height(): row 0 is the picture's bottom row.
  const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }

 private:
  friend MemoryImage MakeMirrorImage(const Pixels& picture);
  std::vector<uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// The picture turned upside down (its top row becomes the bottom row; left
// and right stay), on black where the picture is transparent. An empty
// record when the picture has no pixels or its buffer is short.
MemoryImage MakeMirrorImage(const Pixels& picture);

inline void FreeMemoryImage(MemoryImage& image) { image.Free(); }

}  // namespace saver
