// The built-in preview picture, decoded by the picture library like every
// picture the program reads.
#include "startup/preview_picture.h"

#include "imaging/picture.h"

namespace assets {
extern const unsigned char kPreviewJpeg[];
extern const std::size_t kPreviewJpeg_size;
}  // namespace assets

namespace startup {

std::optional<PreviewPicture> DecodeJpeg(const unsigned char* data, size_t size) {
  // Only a JPEG is one here, whatever else the library could read.
  if (data == nullptr || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return std::nullopt;
  const auto decoded = imaging::DecodePictureInMemory(data, size);
  if (!decoded) return std::nullopt;
  const imaging::Pixels& pixels = decoded->pixels;
  PreviewPicture picture;
  picture.width = pixels.width;
  picture.height = pixels.height;
  picture.pixels.resize(pixels.rgba.size() / 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint8_t* p = &pixels.rgba[i * 4];
    picture.pixels[i] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  return picture;
}

const PreviewPicture& BuiltInPreviewPicture() {
  static const PreviewPicture picture =
      DecodeJpeg(assets::kPreviewJpeg, assets::kPreviewJpeg_size).value_or(PreviewPicture{});
  return picture;
}

}  // namespace startup
