// Picture loading: the kind is told by the file's first bytes, the size is
// read from the header before any decoder allocates, and the decoded
// picture is resampled to the size it is shown at. BMP and GIF go through
// readers of our own, JPEG through the platform's JPEG decoder, WMF through
// a child process; PNG, WebP, HEIF and TIFF through their libraries on Linux
// and through the system's codecs on Windows.
#include "imaging/file_bytes.h"
#include "imaging/jpeg_decoder.h"
#ifndef _WIN32
#include "imaging/library_decoders.h"
#endif
#include "imaging/readers.h"
#include "imaging/wmf_decoder.h"
#ifdef _WIN32
#include "imaging/system_decoder_win32.h"
#endif

namespace imaging {
namespace {

// Nothing we show comes from a bigger file; reading one whole would only
// cost memory.
constexpr uint64_t kMaxFileBytes = 512ULL * 1024 * 1024;
// Enough for every signature and for a BMP's headers.
constexpr size_t kHeadBytes = 64;

Loaded<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  return ReadFileStart(path, kMaxFileBytes, kMaxFileBytes);
}

LoadResult Finish(Pixels decoded, int w0, int h0, const Fit& fit) {
  const auto size = FitSize(w0, h0, fit);
  if (!size) return LoadFailure::kTooLarge;
  Picture picture{{}, size->shownWidth, size->shownHeight, w0, h0};
  if (decoded.width == size->pixelWidth && decoded.height == size->pixelHeight)
    picture.pixels = std::move(decoded);
  else
    picture.pixels = ResizePixels(decoded, size->pixelWidth, size->pixelHeight);
  return picture;
}

// A header that claims more than the limits is refused before anything is
// allocated for it: a header is cheap to forge.
LoadFailure CheckAnnouncedSize(PictureKind kind, const uint8_t* data, size_t size) {
  if (kind == PictureKind::kBmp) {
    const auto announced = BmpHeaderSize(data, size);
    if (!announced) return LoadFailure::kBroken;
    if (!WithinLimits(announced->width, announced->height)) return LoadFailure::kTooLarge;
  } else if (kind == PictureKind::kGif && size >= 10) {
    // The logical screen's size, which the frame is drawn on.
    const int64_t width = data[6] | data[7] << 8, height = data[8] | data[9] << 8;
    if (!WithinLimits(width, height)) return LoadFailure::kTooLarge;
  }
  return LoadFailure::kNone;
}

// BMP, GIF and JPEG bytes at their own size, upright.
Loaded<Pixels> DecodeAtOwnSize(PictureKind kind, const uint8_t* data, size_t size) {
  if (const auto refused = CheckAnnouncedSize(kind, data, size); refused != LoadFailure::kNone) return refused;
  std::optional<Pixels> decoded;
  switch (kind) {
    case PictureKind::kBmp:
      decoded = DecodeBmp(data, size);
      break;
    case PictureKind::kGif:
      decoded = DecodeGif(data, size);
      break;
    case PictureKind::kJpeg: {
      const auto info = ReadJpegInfo(data, size);
      if (!info) return LoadFailure::kBroken;
      const auto denominator = ChooseJpegScaleDenominator(info->width, info->height, info->width, info->height);
      if (!denominator || *denominator != 1) return LoadFailure::kTooLarge;
      decoded = DecodeJpeg(data, size, 1);
      if (decoded && info->orientation != 1) *decoded = ApplyExifOrientation(*decoded, info->orientation);
      break;
    }
    case PictureKind::kPng:
    case PictureKind::kWebp:
    case PictureKind::kHeif:
    case PictureKind::kTiff: {
#ifdef _WIN32
      auto system = DecodeWithSystemCodec(kind, data, size);
      if (!system) return system.failure;
      decoded = std::move(*system);
      break;
#else
      auto read = DecodeLibraryKind(kind, data, size, nullptr);
      if (!read) return read.failure;
      return std::move(read->pixels);
#endif
    }
    default:
      return LoadFailure::kUnknownKind;
  }
  if (!decoded) return LoadFailure::kBroken;
  return std::move(*decoded);
}

// BMP and GIF: the whole file through a reader of our own; the file's bytes
// go before the picture is resampled.
LoadResult LoadWhole(const std::string& path, const Fit& fit, PictureKind kind) {
  std::optional<Pixels> decoded;
  {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return bytes.failure;
    auto read = DecodeAtOwnSize(kind, bytes->data(), bytes->size());
    if (!read) return read.failure;
    decoded = std::move(*read);
  }
  const int width = decoded->width, height = decoded->height;
  return Finish(std::move(*decoded), width, height, fit);
}

LoadResult LoadJpeg(const std::string& path, const Fit& fit, const std::atomic<bool>* cancelled) {
  std::optional<Pixels> decoded;
  JpegInfo info;
  {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return bytes.failure;
    const auto read = ReadJpegInfo(bytes->data(), bytes->size());
    if (!read) return LoadFailure::kBroken;
    info = *read;
    const auto size = FitSize(info.uprightWidth(), info.uprightHeight(), fit);
    if (!size) return LoadFailure::kTooLarge;
    // The pixel size in the file's own orientation, for choosing the reduction.
    const bool turned = info.orientation >= 5;
    const int storedWidth = turned ? size->pixelHeight : size->pixelWidth;
    const int storedHeight = turned ? size->pixelWidth : size->pixelHeight;
    const auto denominator = ChooseJpegScaleDenominator(info.width, info.height, storedWidth, storedHeight);
    if (!denominator) return LoadFailure::kTooLarge;
    // Reduced further (a little less sharp) rather than over the budget;
    // refused when even an eighth exceeds it.
    int reduction = *denominator;
    const auto area = [&](int by) { return ((int64_t(info.width) + by - 1) / by) * ((int64_t(info.height) + by - 1) / by); };
    while (area(reduction) > kMaxReducedArea && reduction < 8) reduction *= 2;
    if (area(reduction) > kMaxReducedArea) return LoadFailure::kTooLarge;
    decoded = DecodeJpeg(bytes->data(), bytes->size(), reduction, cancelled);
  }
  if (!decoded) return cancelled != nullptr && cancelled->load() ? LoadFailure::kCancelled : LoadFailure::kBroken;
  if (info.orientation != 1) *decoded = ApplyExifOrientation(*decoded, info.orientation);
  return Finish(std::move(*decoded), info.uprightWidth(), info.uprightHeight(), fit);
}

#ifndef _WIN32
// PNG, WebP, HEIF and TIFF: their libraries reduce while they decode where
// they can, so the picture comes at about the size it is shown at.
LoadResult LoadThroughLibrary(const std::string& path, const Fit& fit, PictureKind kind,
                              const std::atomic<bool>* cancelled) {
  auto decoded = LoadLibraryKind(kind, path, &fit, cancelled);
  if (!decoded) return decoded.failure;
  const int width = decoded->uprightWidth, height = decoded->uprightHeight;
  return Finish(std::move(decoded->pixels), width, height, fit);
}
#endif

}  // namespace

LoadResult LoadPicture(const std::string& path, const Fit& fit, const LoadOptions& options) {
  if (!FitSize(1, 1, fit)) return LoadFailure::kTooLarge;
  const auto head = ReadFileStart(path, kHeadBytes, kMaxFileBytes);
  if (!head) return head.failure;
  const PictureKind kind = SniffKind(head->data(), head->size());
  switch (kind) {
    case PictureKind::kBmp:
      // A forged header is refused before the file is even read whole.
      if (const auto refused = CheckAnnouncedSize(kind, head->data(), head->size()); refused != LoadFailure::kNone)
        return refused;
      return LoadWhole(path, fit, kind);
    case PictureKind::kGif:
      return LoadWhole(path, fit, kind);
    case PictureKind::kJpeg:
      return LoadJpeg(path, fit, options.cancelled);
    case PictureKind::kWmf:
      return DecodeWmfInChild(path, fit, options.wmf, options.cancelled);
    case PictureKind::kPng:
    case PictureKind::kWebp:
    case PictureKind::kHeif:
    case PictureKind::kTiff: {
#ifdef _WIN32
      const auto bytes = ReadWholeFile(path);
      if (!bytes) return bytes.failure;
      return LoadWithSystemCodec(kind, bytes->data(), bytes->size(), fit, options.cancelled);
#else
      return LoadThroughLibrary(path, fit, kind, options.cancelled);
#endif
    }
    case PictureKind::kUnknown:
      break;
  }
  return LoadFailure::kUnknownKind;
}

Loaded<MemoryPicture> DecodePictureInMemory(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return LoadFailure::kBroken;
  if (IsIconFile(data, size)) {
    auto icon = DecodeIcon(data, size);
    if (!icon) return LoadFailure::kBroken;
    return MemoryPicture{std::move(icon->pixels), icon->hotX, icon->hotY};
  }
  auto decoded = DecodeAtOwnSize(SniffKind(data, size), data, size);
  if (!decoded) return decoded.failure;
  return MemoryPicture{std::move(*decoded)};
}

}  // namespace imaging
