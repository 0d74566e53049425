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

// True when the file's markers lead to its end-of-image marker: every scan's
// data is there. WIC decodes a file cut short into its top rows over
// black; such a file is refused instead, as libjpeg's decoder refuses it,
// so that the show skips it on either platform.
bool ReachesItsEnd(const uint8_t* data, size_t size) {
  size_t at = 2;
  while (at + 1 < size) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (at + 4 > size) return false;
    at += 2 + ((size_t(data[at + 2]) << 8) | data[at + 3]);
    if (marker != 0xDA) continue;
    // The scan's data runs to the next marker that is neither a stuffed
    // zero nor a restart.
    while (at + 1 < size &&
           !(data[at] == 0xFF && data[at + 1] != 0x00 && !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7))) {
      ++at;
    }
  }
  return false;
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
  if (denominator != 1 || !IsJpeg(data, size) || !ReachesItsEnd(data, size)) return std::nullopt;
  auto decoded = toolkit::DecodeWithWic(data, size, WithinLimits, cancelled);
  if (!decoded) return std::nullopt;
  return Pixels{decoded->width, decoded->height, std::move(decoded->rgba)};
}

}  // namespace imaging
