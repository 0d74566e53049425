/*
 * Decodes a picture held in memory through the system's codecs and gives it back upright, with an
 * embedded profile converted to sRGB. Both entry points go through Decode, which hands the codec a
 * callback that picks the reduction once the stored size is known, then converts the colours and
 * turns the pixels. With a Fit, the result is resampled to the exact size wanted; without one it
 * keeps its stored size.
 */
#include "imaging/system_decoder_win32.h"

#include <algorithm>
#include <optional>

#include "imaging/exif_orientation.h"
#include "toolkit/colour_management_win32.h"
#include "toolkit/little_endian.h"
#include "toolkit/wic_decoder_win32.h"

namespace imaging {
namespace {

LoadFailure FailureOf(toolkit::WicOutcome outcome) {
  switch (outcome) {
    case toolkit::WicOutcome::kDecoded:
      return LoadFailure::kNone;
    case toolkit::WicOutcome::kNoCodec:
      return LoadFailure::kNoCodec;
    case toolkit::WicOutcome::kRefused:
      return LoadFailure::kTooLarge;
    case toolkit::WicOutcome::kCancelled:
      return LoadFailure::kCancelled;
    case toolkit::WicOutcome::kBroken:
      break;
  }
  return LoadFailure::kBroken;
}

struct Decoded {
  Pixels pixels;  // upright
  int uprightWidth = 0;
  int uprightHeight = 0;
};

// `fit` null: at the stored size.
Loaded<Decoded> Decode(PictureKind kind, const uint8_t* data, size_t size, const Fit* fit,
                       const std::atomic<bool>* cancelled) {
  // A PNG's header is checked here: the codec decodes the whole picture as
  // soon as it opens the file, whatever its header claims.
  if (kind == PictureKind::kPng && size >= 24) {
    // Width and height are big-endian at bytes 16 and 20 of a PNG, so the 24 bytes tested for are
    // just enough to read both.
    if (!WithinLimits(toolkit::Be32(data + 16), toolkit::Be32(data + 20))) return LoadFailure::kTooLarge;
  }
  // A HEIF's rotation and mirroring are its own boxes, which its codec
  // applies; an Exif block beside them is not applied on top.
  const int orientation = kind == PictureKind::kHeif ? 1 : ReadStoredOrientation(data, size);
  // Orientations 5 to 8 include a quarter turn, so the stored width is the upright height.
  const bool turned = orientation >= 5;
  toolkit::WicRequest request;
  request.cancelled = cancelled;
  // FitSize works on upright sides and the codec on stored ones, so a turned picture's sides are
  // swapped going in and swapped back coming out. Stored 4000 x 3000 is fitted as 3000 x 4000; if
  // that is to show at 300 x 400, the stored sides needed are 400 x 300 and the reduction is 10.
  request.reduction = [&](int64_t width, int64_t height) -> int {
    if (!WithinLimits(width, height)) return 0;
    if (fit == nullptr) return 1;
    const auto shown = FitSize(turned ? height : width, turned ? width : height, *fit);
    if (!shown) return 0;
    const int neededWidth = turned ? shown->pixelHeight : shown->pixelWidth;
    const int neededHeight = turned ? shown->pixelWidth : shown->pixelHeight;
    return ChooseBlockReduction(width, height, neededWidth, neededHeight).value_or(0);
  };
  auto decoded = toolkit::DecodePictureWithWic(data, size, request);
  if (decoded.outcome != toolkit::WicOutcome::kDecoded) return FailureOf(decoded.outcome);
  Pixels pixels{decoded.pixels.width, decoded.pixels.height, std::move(decoded.pixels.rgba)};
  // A profile the system cannot read leaves the pixels as they are.
  if (!decoded.iccProfile.empty())
    toolkit::ConvertToSrgb(pixels.rgba.data(), pixels.width, pixels.height, decoded.iccProfile);
  if (orientation != 1) pixels = ApplyExifOrientation(pixels, orientation);
  Decoded result;
  // From the stored size, as the pixels may already be reduced and the caller fits against the
  // full size.
  result.uprightWidth = turned ? decoded.storedHeight : decoded.storedWidth;
  result.uprightHeight = turned ? decoded.storedWidth : decoded.storedHeight;
  result.pixels = std::move(pixels);
  return result;
}

}  // namespace

std::optional<int> ChooseBlockReduction(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight) {
  if (!WithinLimits(width, height)) return std::nullopt;
  if (neededWidth <= 0 || neededHeight <= 0) return 1;
  // Dividing down keeps both sides large enough: 403 x 202 for 100 x 50 gives min(4, 4) = 4, hence
  // 101 x 51. A picture smaller than needed gives 0, raised to 1.
  return int(std::max<int64_t>(1, std::min(width / neededWidth, height / neededHeight)));
}

LoadResult LoadWithSystemCodec(PictureKind kind, const uint8_t* data, size_t size, const Fit& fit,
                               const std::atomic<bool>* cancelled) {
  auto decoded = Decode(kind, data, size, &fit, cancelled);
  if (!decoded) return decoded.failure;
  const auto shown = FitSize(decoded->uprightWidth, decoded->uprightHeight, fit);
  if (!shown) return LoadFailure::kTooLarge;
  Picture picture{{}, shown->shownWidth, shown->shownHeight, decoded->uprightWidth, decoded->uprightHeight};
  // A whole-number reduction rarely lands on the exact size; ResizePixels covers the rest.
  if (decoded->pixels.width == shown->pixelWidth && decoded->pixels.height == shown->pixelHeight)
    picture.pixels = std::move(decoded->pixels);
  else
    picture.pixels = ResizePixels(decoded->pixels, shown->pixelWidth, shown->pixelHeight);
  return picture;
}

Loaded<Pixels> DecodeWithSystemCodec(PictureKind kind, const uint8_t* data, size_t size) {
  auto decoded = Decode(kind, data, size, nullptr, nullptr);
  if (!decoded) return decoded.failure;
  return std::move(decoded->pixels);
}

}  // namespace imaging
