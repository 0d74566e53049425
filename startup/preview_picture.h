// The preview picture the program carries: a JPEG still of the show, decoded
// to plain pixels for the preview window (and for tests that compare a
// screenshot with it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace startup {

struct PreviewPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row from the top
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// Decodes a JPEG image in memory; nullopt when the bytes are not one.
std::optional<PreviewPicture> DecodeJpeg(const unsigned char* data, size_t size);

// The built-in picture, decoded on first use (152 x 112).
const PreviewPicture& BuiltInPreviewPicture();

}  // namespace startup
