// Picture loading: the kind is told by the file's first bytes, the size is
// read from the header before any decoder allocates, and the decoded
// picture is resampled to the size it is shown at. BMP and GIF go through
// readers of our own, JPEG through libjpeg-turbo, WMF through libwmf in a
// child process.
#include "imaging/file_bytes.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/readers.h"
#include "imaging/wmf_decoder.h"

namespace imaging {
namespace {

// Nothing we show comes from a bigger file; reading one whole would only
// cost memory.
constexpr uint64_t kMaxFileBytes = 512ULL * 1024 * 1024;
// Enough for every signature and for a BMP's headers.
constexpr size_t kHeadBytes = 64;

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  return ReadFileStart(path, kMaxFileBytes, kMaxFileBytes);
}

std::optional<Picture> Finish(Pixels decoded, int w0, int h0, const Fit& fit) {
  const auto size = FitSize(w0, h0, fit);
  if (!size) return std::nullopt;
  Picture picture{{}, size->shownWidth, size->shownHeight, w0, h0};
  if (decoded.width == size->pixelWidth && decoded.height == size->pixelHeight)
    picture.pixels = std::move(decoded);
  else
    picture.pixels = ResizePixels(decoded, size->pixelWidth, size->pixelHeight);
  return picture;
}

// BMP and GIF: the whole file through a reader of our own; the file's bytes
// go before the picture is resampled.
std::optional<Picture> LoadWhole(const std::string& path, const Fit& fit,
                                 std::optional<Pixels> (*decode)(const uint8_t*, size_t)) {
  std::optional<Pixels> decoded;
  {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    decoded = decode(bytes->data(), bytes->size());
  }
  if (!decoded) return std::nullopt;
  const int width = decoded->width, height = decoded->height;
  return Finish(std::move(*decoded), width, height, fit);
}

std::optional<Picture> LoadJpeg(const std::string& path, const Fit& fit, const std::atomic<bool>* cancelled) {
  std::optional<Pixels> decoded;
  JpegInfo info;
  {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    const auto read = ReadJpegInfo(bytes->data(), bytes->size());
    if (!read) return std::nullopt;
    info = *read;
    const auto size = FitSize(info.uprightWidth(), info.uprightHeight(), fit);
    if (!size) return std::nullopt;
    // The pixel size in the file's own orientation, for choosing the reduction.
    const bool turned = info.orientation >= 5;
    const int storedWidth = turned ? size->pixelHeight : size->pixelWidth;
    const int storedHeight = turned ? size->pixelWidth : size->pixelHeight;
    const auto denominator = ChooseJpegScaleDenominator(info.width, info.height, storedWidth, storedHeight);
    if (!denominator) return std::nullopt;
    decoded = DecodeJpeg(bytes->data(), bytes->size(), *denominator, cancelled);
  }
  if (!decoded) return std::nullopt;
  if (info.orientation != 1) *decoded = ApplyExifOrientation(*decoded, info.orientation);
  return Finish(std::move(*decoded), info.uprightWidth(), info.uprightHeight(), fit);
}

}  // namespace

std::optional<Picture> LoadPicture(const std::string& path, const Fit& fit, const LoadOptions& options) {
  if (!FitSize(1, 1, fit)) return std::nullopt;
  const auto head = ReadFileStart(path, kHeadBytes, kMaxFileBytes);
  if (!head) return std::nullopt;
  switch (SniffKind(head->data(), head->size())) {
    case PictureKind::kBmp: {
      // A forged header is refused before the file is even read whole.
      const auto announced = BmpHeaderSize(head->data(), head->size());
      if (!announced || !WithinLimits(announced->width, announced->height)) return std::nullopt;
      return LoadWhole(path, fit, DecodeBmp);
    }
    case PictureKind::kGif:
      return LoadWhole(path, fit, DecodeGif);
    case PictureKind::kJpeg:
      return LoadJpeg(path, fit, options.cancelled);
    case PictureKind::kWmf:
      return DecodeWmfInChild(path, fit, options.wmf, options.cancelled);
    case PictureKind::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace imaging
