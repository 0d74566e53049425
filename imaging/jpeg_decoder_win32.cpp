// JPEG decoding on Windows through the Windows Imaging Component: the size
// comes from the frame's header before anything is decoded, the EXIF
// orientation from our own reader, CMYK pictures are converted by WIC.
// WIC decodes at the stored size only, so a picture is decoded whole when
// it fits the limits and refused when it does not.
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_decoder.h"
#include "toolkit/wic_decoder_win32.h"

namespace imaging {
namespace {

bool IsJpeg(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

}  // namespace

std::optional<JpegInfo> ReadJpegInfo(const uint8_t* data, size_t size) {
  if (!IsJpeg(data, size)) return std::nullopt;
  JpegInfo info;
  // Asked for its size only: the decode is refused once the size is known.
  toolkit::DecodeWithWic(data, size, [&](int64_t width, int64_t height) {
    if (width <= INT32_MAX && height <= INT32_MAX) {
      info.width = int(width);
      info.height = int(height);
    }
    return false;
  });
  if (info.width <= 0 || info.height <= 0) return std::nullopt;
  info.orientation = ReadExifOrientation(data, size);
  return info;
}

std::optional<int> ChooseJpegScaleDenominator(int64_t width, int64_t height, int64_t, int64_t) {
  if (!WithinLimits(width, height)) return std::nullopt;
  return 1;
}

std::optional<Pixels> DecodeJpeg(const uint8_t* data, size_t size, int denominator, const std::atomic<bool>* cancelled) {
  if (denominator != 1 || !IsJpeg(data, size)) return std::nullopt;
  auto decoded = toolkit::DecodeWithWic(data, size, WithinLimits, cancelled);
  if (!decoded) return std::nullopt;
  return Pixels{decoded->width, decoded->height, std::move(decoded->rgba)};
}

}  // namespace imaging
