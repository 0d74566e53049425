// The rules every reader shares: the kind of a file by its signature, the
// size limits, and the size a picture is shown at.
#include <algorithm>
#include <cmath>

#include "imaging/readers.h"

namespace imaging {

bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPictureArea;
}

std::optional<int> ChooseReduction(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight) {
  const auto reduced = [](int64_t side, int by) { return (side + by - 1) / by; };
  int chosen = 1;
  for (int by : {8, 4, 2}) {
    if (reduced(width, by) >= neededWidth && reduced(height, by) >= neededHeight) {
      chosen = by;
      break;
    }
  }
  for (int by = chosen; by <= 8; by *= 2) {
    if (WithinLimits(reduced(width, by), reduced(height, by))) return by;
  }
  return std::nullopt;
}

std::optional<FittedSize> FitSize(double w0, double h0, const Fit& fit) {
  if (!(w0 > 0) || !(h0 > 0) || !(fit.size > 0) || !std::isfinite(w0 / h0) || !std::isfinite(fit.size))
    return std::nullopt;
  double shownWidth, shownHeight, pixelWidth, pixelHeight;
  if (fit.rule == Fit::Rule::kHeight) {
    shownHeight = fit.size;
    shownWidth = w0 * fit.size / h0;
    // std::nearbyint rounds halves to even in the default rounding mode.
    pixelWidth = std::nearbyint(shownWidth);
    pixelHeight = std::nearbyint(shownHeight);
  } else {
    shownWidth = w0 > h0 ? fit.size : w0 * fit.size / h0;
    shownHeight = w0 > h0 ? h0 * fit.size / w0 : fit.size;
    pixelWidth = std::round(shownWidth);
    pixelHeight = std::round(shownHeight);
  }
  if (!std::isfinite(shownWidth)) return std::nullopt;
  pixelWidth = std::max(1.0, pixelWidth);
  pixelHeight = std::max(1.0, pixelHeight);
  if (pixelWidth > kMaxPictureSide || pixelHeight > kMaxPictureSide || pixelWidth * pixelHeight > kMaxPictureArea)
    return std::nullopt;
  return FittedSize{float(shownWidth), float(shownHeight), int(pixelWidth), int(pixelHeight)};
}

PictureKind SniffKind(const uint8_t* data, size_t size) {
  const auto starts = [&](std::initializer_list<uint8_t> magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
  };
  if (starts({'B', 'M'})) return PictureKind::kBmp;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return PictureKind::kGif;
  if (starts({0xFF, 0xD8, 0xFF})) return PictureKind::kJpeg;
  // A placeable metafile, or a bare one (memory or disk type, 9-word header).
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureKind::kPng;
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return PictureKind::kTiff;
  if (size >= 16 && starts({'R', 'I', 'F', 'F'}) && std::equal(data + 8, data + 12, "WEBP")) return PictureKind::kWebp;
  // An ISO media file whose major brand is a still picture's: HEIC, HEIF, AVIF.
  if (size >= 12 && std::equal(data + 4, data + 8, "ftyp")) {
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
    for (const char* brand : kBrands)
      if (std::equal(data + 8, data + 12, brand)) return PictureKind::kHeif;
  }
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) || starts({0x02, 0x00, 0x09, 0x00}))
    return PictureKind::kWmf;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureKind::kPng;
  if (size >= 12 && starts({'R', 'I', 'F', 'F'}) && std::equal(data + 8, data + 12, "WEBP")) return PictureKind::kWebp;
  // Classic and big TIFF, either byte order.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) || starts({'M', 'M', 0, 43}))
    return PictureKind::kTiff;
  // An ISO media file whose major brand is a still picture's: HEIC, HEIF, AVIF.
  if (size >= 12 && std::equal(data + 4, data + 8, "ftyp")) {
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs",
                                         "mif1", "mif2", "msf1", "avif", "avis"};
    for (const char* brand : brands)
      if (std::equal(data + 8, data + 12, brand)) return PictureKind::kHeif;
  }
  return PictureKind::kUnknown;
}

}  // namespace imaging
