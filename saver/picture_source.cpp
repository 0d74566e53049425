// Picture loading: the kind is told by the file's first bytes (as the
// system's own picture loader does, whatever the name says), the size is read
// from the header before any decoder allocates, and the decoded picture is
// resampled to the size it is shown at. BMP goes through SDL2_image, GIF
// through a reader of our own, JPEG through libjpeg-turbo, WMF through
// libwmf in a child process.
#include "saver/picture_source.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "saver/jpeg_decoder.h"
#include "saver/wmf_decoder.h"
#include "toolkit/files.h"

namespace saver {
namespace {

// Nothing we show comes from a bigger file; reading one whole would only
// cost memory.
constexpr std::streamoff kMaxFileBytes = 512LL * 1024 * 1024;

enum class Kind { Bmp, Gif, Jpeg, Wmf, Unknown };

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

Kind Sniff(const std::vector<uint8_t>& head) {
  const auto starts = [&](std::initializer_list<uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({'B', 'M'})) return Kind::Bmp;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return Kind::Gif;
  if (starts({0xFF, 0xD8, 0xFF})) return Kind::Jpeg;
  // A placeable metafile, or a bare one (memory or disk type, 9-word header).
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) || starts({0x02, 0x00, 0x09, 0x00}))
    return Kind::Wmf;
  return Kind::Unknown;
}

bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPictureArea;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::streamoff limit) {
  // Opened without waiting and only when it is a regular file: a FIFO or a
  // device named like a picture never holds the decoder.
  const int fd = toolkit::OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const std::streamoff size = ::fstat(fd, &info) == 0 ? info.st_size : -1;
  std::vector<uint8_t> bytes(size < 0 || size > kMaxFileBytes ? 0 : static_cast<size_t>(std::min(size, limit)));
  size_t done = 0;
  for (ssize_t n = 1; n > 0 && done < bytes.size(); done += n > 0 ? static_cast<size_t>(n) : 0) {
    n = ::read(fd, bytes.data() + done, bytes.size() - done);
  }
  ::close(fd);
  if (size < 0 || size > kMaxFileBytes || done < bytes.size()) return std::nullopt;
  return bytes;
}

// BITMAPCOREHEADER (12 bytes, 16-bit sizes) or any later info header
// (32-bit sizes; a negative height means rows stored top-down).
std::optional<std::pair<int64_t, int64_t>> BmpSize(const std::vector<uint8_t>& head) {
  if (head.size() < 26) return std::nullopt;
  const uint32_t infoSize = Le32(&head[14]);
  if (infoSize == 12) return std::pair<int64_t, int64_t>(Le16(&head[18]), Le16(&head[20]));
  const int64_t width = static_cast<int32_t>(Le32(&head[18]));
  const int64_t height = static_cast<int32_t>(Le32(&head[22]));
  return std::pair<int64_t, int64_t>(width, height < 0 ? -height : height);
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// SDL2_image's BMP reader itself, not its guess of the kind: the file was
// already told to be a BMP.
std::optional<Pixels> DecodeBmpWithSdlImage(SDL_RWops* source) {
  if (source == nullptr) return std::nullopt;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> loaded(IMG_LoadBMP_RW(source));
  SDL_RWclose(source);
  if (!loaded) return std::nullopt;
  // RGBA32 is R,G,B,A in memory on any byte order.
  std::unique_ptr<SDL_Surface, SurfaceDeleter> rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  loaded.reset();  // a large picture is held twice at most, never three times
  if (!rgba || SDL_LockSurface(rgba.get()) != 0) return std::nullopt;
  Pixels pixels;
  pixels.width = rgba->w;
  pixels.height = rgba->h;
  pixels.rgba.resize(size_t(rgba->w) * rgba->h * 4);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(&pixels.rgba[size_t(y) * rgba->w * 4], static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba.get());
  return pixels;
}

std::optional<ScaledPicture> Finish(Pixels decoded, double w0, double h0, double targetHeight) {
  const auto size = ScaleToHeight(w0, h0, targetHeight);
  if (!size) return std::nullopt;
  ScaledPicture picture{{}, size->shownWidth, size->shownHeight};
  if (decoded.width == size->pixelWidth && decoded.height == size->pixelHeight)
    picture.pixels = std::move(decoded);
  else
    picture.pixels = ResizePixels(decoded, size->pixelWidth, size->pixelHeight);
  return picture;
}

std::optional<ScaledPicture> LoadBmp(const std::string& path, const std::vector<uint8_t>& head, double targetHeight) {
  const auto size = BmpSize(head);
  if (!size || !WithinLimits(size->first, size->second)) return std::nullopt;
  auto decoded = DecodeBmpWithSdlImage(SDL_RWFromFile(path.c_str(), "rb"));
  if (!decoded) return std::nullopt;
  const int width = decoded->width, height = decoded->height;
  return Finish(std::move(*decoded), width, height, targetHeight);
}

std::optional<ScaledPicture> LoadGif(const std::string& path, double targetHeight) {
  const auto bytes = ReadFileBytes(path, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  auto decoded = DecodeGif(bytes->data(), bytes->size());
  if (!decoded) return std::nullopt;
  const int width = decoded->width, height = decoded->height;
  return Finish(std::move(*decoded), width, height, targetHeight);
}

std::optional<ScaledPicture> LoadJpeg(const std::string& path, double targetHeight,
                                      const std::atomic<bool>* cancelled) {
  const auto bytes = ReadFileBytes(path, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  const auto info = ReadJpegInfo(bytes->data(), bytes->size());
  if (!info) return std::nullopt;
  const auto size = ScaleToHeight(info->uprightWidth(), info->uprightHeight(), targetHeight);
  if (!size) return std::nullopt;
  // The pixel size in the file's own orientation, for choosing the reduction.
  const bool turned = info->orientation >= 5;
  const int storedWidth = turned ? size->pixelHeight : size->pixelWidth;
  const int storedHeight = turned ? size->pixelWidth : size->pixelHeight;
  const auto denominator = ChooseJpegScaleDenominator(info->width, info->height, storedWidth, storedHeight);
  if (!denominator) return std::nullopt;
  auto decoded = DecodeJpeg(bytes->data(), bytes->size(), *denominator, cancelled);
  if (!decoded) return std::nullopt;
  if (info->orientation != 1) *decoded = ApplyExifOrientation(*decoded, info->orientation);
  return Finish(std::move(*decoded), info->uprightWidth(), info->uprightHeight(), targetHeight);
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

void ReleaseDecoderThreadState() { SDL_TLSCleanup(); }

std::optional<ScaledPicture> LoadScaledPicture(const std::string& path, double targetHeight) {
  return LoadScaledPictureWith(path, targetHeight, PictureLoadOptions{});
}

std::optional<ScaledPicture> LoadScaledPictureWith(const std::string& path, double targetHeight,
                                                   const PictureLoadOptions& options) {
  if (!ScaleToHeight(1, 1, targetHeight)) return std::nullopt;
  const auto head = ReadFileBytes(path, 64);
  if (!head) return std::nullopt;
  switch (Sniff(*head)) {
    case Kind::Bmp:
      return LoadBmp(path, *head, targetHeight);
    case Kind::Gif:
      return LoadGif(path, targetHeight);
    case Kind::Jpeg:
      return LoadJpeg(path, targetHeight, options.cancelled);
    case Kind::Wmf:
      return DecodeWmfInChild(path, targetHeight, options.wmf, options.cancelled);
    case Kind::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace saver
