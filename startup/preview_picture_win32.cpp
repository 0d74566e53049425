// The built-in preview picture decoded by Windows' own JPEG decoder (WIC).
#include "startup/preview_picture.h"

#include "toolkit/wic_decoder_win32.h"

namespace assets {
extern const unsigned char kPreviewJpeg[];
extern const std::size_t kPreviewJpeg_size;
}  // namespace assets

namespace startup {

std::optional<PreviewPicture> DecodeJpeg(const unsigned char* data, size_t size) {
  // WIC reads any kind it knows; only a JPEG is one here.
  if (data == nullptr || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return std::nullopt;
  // The preview is small: a picture that claims more than a screen is no
  // preview of ours.
  const auto decoded = toolkit::DecodeWithWic(data, size, [](int64_t w, int64_t h) { return w <= 4096 && h <= 4096; });
  if (!decoded) return std::nullopt;
  PreviewPicture picture;
  picture.width = decoded->width;
  picture.height = decoded->height;
  picture.pixels.resize(decoded->rgba.size() / 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint8_t* p = &decoded->rgba[i * 4];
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
