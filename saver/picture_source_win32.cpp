// Picture loading on Windows: the kind is told by the file's first bytes,
// the size is read from the header before anything is decoded, and the
// decoded picture is resampled to the size it is shown at. BMP and JPEG go
// through the Windows Imaging Component, GIF through our own reader; the
// EXIF orientation of a JPEG is our reader's.
#include <windows.h>

#include <cmath>
#include <string>

#include "saver/exif_orientation.h"
#include "saver/picture_source.h"
#include "toolkit/files.h"
#include "toolkit/wic_decoder_win32.h"

namespace saver {
namespace {

// Nothing we show comes from a bigger file.
constexpr size_t kMaxFileBytes = 512u * 1024 * 1024;

bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPictureArea;
}

std::optional<ScaledPicture> Finish(Pixels decoded, double w0, double h0, double targetHeight) {
  const auto size = ScaleToHeight(w0, h0, targetHeight);
  if (!size) return std::nullopt;
  ScaledPicture picture{{}, size->shownWidth, size->shownHeight};
  if (decoded.width == size->pixelWidth && decoded.height == size->pixelHeight) {
    picture.pixels = std::move(decoded);
  } else {
    picture.pixels = ResizePixels(decoded, size->pixelWidth, size->pixelHeight);
  }
  return picture;
}

std::optional<Pixels> DecodeWithWic(const std::string& bytes, const std::atomic<bool>* cancelled) {
  auto decoded = toolkit::DecodeWithWic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), WithinLimits,
                                        cancelled);
  if (!decoded) return std::nullopt;
  return Pixels{decoded->width, decoded->height, std::move(decoded->rgba)};
}

}  // namespace

std::optional<ShownSize> ScaleToHeight(double w0, double h0, double targetHeight) {
  if (!(w0 > 0) || !(h0 > 0) || !(targetHeight > 0) || !std::isfinite(w0 * targetHeight / h0)) return std::nullopt;
  const double shownWidth = w0 * targetHeight / h0;
  // std::nearbyint rounds halves to even in the default rounding mode.
  const double pixelWidth = std::max(1.0, std::nearbyint(shownWidth));
  const double pixelHeight = std::max(1.0, std::nearbyint(targetHeight));
  if (pixelWidth > kMaxPictureSide || pixelHeight > kMaxPictureSide || pixelWidth * pixelHeight > kMaxPictureArea)
    return std::nullopt;
  return ShownSize{float(shownWidth), float(targetHeight), int(pixelWidth), int(pixelHeight)};
}

void ReleaseDecoderThreadState() {}

std::optional<ScaledPicture> LoadScaledPicture(const std::string& path, double targetHeight) {
  return LoadScaledPictureWith(path, targetHeight, PictureLoadOptions{});
}

std::optional<ScaledPicture> LoadScaledPictureWith(const std::string& path, double targetHeight,
                                                   const PictureLoadOptions& options) {
  if (!ScaleToHeight(1, 1, targetHeight)) return std::nullopt;
  const auto bytes = toolkit::ReadRegularFile(path, kMaxFileBytes);
  if (!bytes || bytes->size() < 6) return std::nullopt;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  const auto starts = [&](std::string_view magic) { return bytes->compare(0, magic.size(), magic) == 0; };
  if (starts("BM")) {
    auto decoded = DecodeWithWic(*bytes, options.cancelled);
    if (!decoded) return std::nullopt;
    const int width = decoded->width, height = decoded->height;
    return Finish(std::move(*decoded), width, height, targetHeight);
  }
  if (starts("GIF87a") || starts("GIF89a")) {
    auto decoded = DecodeGif(data, bytes->size());
    if (!decoded) return std::nullopt;
    const int width = decoded->width, height = decoded->height;
    return Finish(std::move(*decoded), width, height, targetHeight);
  }
  if (starts("\xFF\xD8\xFF")) {
    auto decoded = DecodeWithWic(*bytes, options.cancelled);
    if (!decoded) return std::nullopt;
    const int orientation = ReadExifOrientation(data, bytes->size());
    if (orientation != 1) *decoded = ApplyExifOrientation(*decoded, orientation);
    const int width = decoded->width, height = decoded->height;
    return Finish(std::move(*decoded), width, height, targetHeight);
  }
  return std::nullopt;
}

}  // namespace saver
