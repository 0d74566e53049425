// JPEG decoding on Windows through the Windows Imaging Component: the size
// comes from the frame's header before anything is decoded, the EXIF
// orientation from our own reader, CMYK pictures are converted by WIC, an
// embedded colour profile by the system's colour management. A picture is
// reduced by a whole number that keeps it at least as large as it is shown:
// Windows' own decoder reduces by 2, 4 or 8 from the DCT, a decoder without
// that (Wine's) decodes whole and the rows are averaged down a band at a
// time. Either holds the whole
// picture inside the codec, so a picture beyond the limits is refused.
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/readers.h"
#include "imaging/system_decoder_win32.h"
#include "toolkit/colour_management_win32.h"
#include "toolkit/wic_decoder_win32.h"

#include <algorithm>
#include <vector>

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

// The ICC profile of the APP2 "ICC_PROFILE" markers before the image data,
// its pieces put together in their numbered order; empty when there is
// none or a piece is missing. Asked only where WIC does not give the
// profile (Wine's JPEG codec offers none).
std::vector<uint8_t> IccProfileOf(const uint8_t* data, size_t size) {
  static const char kName[] = "ICC_PROFILE";  // with its terminating zero
  std::vector<std::vector<uint8_t>> pieces;
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || length > size - at - 2) break;
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE2 && bodySize > sizeof kName + 2 && std::equal(kName, kName + sizeof kName, body)) {
      const size_t number = body[sizeof kName], count = body[sizeof kName + 1];
      if (number == 0 || count == 0 || number > count || (!pieces.empty() && pieces.size() != count)) return {};
      pieces.resize(count);
      pieces[number - 1].assign(body + sizeof kName + 2, body + bodySize);
    }
    at += 2 + length;
  }
  std::vector<uint8_t> profile;
  for (const auto& piece : pieces) {
    if (piece.empty()) return {};
    profile.insert(profile.end(), piece.begin(), piece.end());
  }
  return profile;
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

std::optional<int> ChooseJpegScaleDenominator(int64_t width, int64_t height, int64_t neededWidth,
                                              int64_t neededHeight) {
  return ChooseBlockReduction(width, height, neededWidth, neededHeight);
}

std::optional<Pixels> DecodeJpeg(const uint8_t* data, size_t size, int denominator, const std::atomic<bool>* cancelled) {
  if (!IsJpeg(data, size) || !ReachesItsEnd(data, size)) return std::nullopt;
  toolkit::WicRequest request;
  request.cancelled = cancelled;
  request.reduction = [&](int64_t width, int64_t height) { return WithinLimits(width, height) ? denominator : 0; };
  auto decoded = toolkit::DecodePictureWithWic(data, size, request);
  if (decoded.outcome != toolkit::WicOutcome::kDecoded) return std::nullopt;
  Pixels pixels{decoded.pixels.width, decoded.pixels.height, std::move(decoded.pixels.rgba)};
  if (decoded.iccProfile.empty()) decoded.iccProfile = IccProfileOf(data, size);
  // A profile the system cannot read leaves the pixels as they are.
  if (!decoded.iccProfile.empty())
    toolkit::ConvertToSrgb(pixels.rgba.data(), pixels.width, pixels.height, decoded.iccProfile);
  return pixels;
}

}  // namespace imaging
