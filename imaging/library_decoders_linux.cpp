// PNG through libpng, WebP through libwebp and libwebpdemux, HEIF and AVIF
// through libheif, TIFF through libtiff. This file is glue only: it reads
// each header's size before the library allocates, turns what the library
// gives into 8-bit RGBA, and reduces the rows while they come where the
// picture is far larger than it is shown (a phone's 48-megapixel PNG never
// lies in memory whole).
//
// libpng reports fatal errors with longjmp. The functions that call it keep
// every object with a destructor in a state struct made before setjmp, so
// the jump skips no destructor.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <libheif/heif.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/colour_profile.h"
#include "imaging/exif_orientation.h"
#include "imaging/file_bytes.h"
#include "imaging/library_decoders.h"
#include "toolkit/files.h"

namespace imaging {
namespace {

// Nothing we show comes from a bigger file.
constexpr uint64_t kMaxFileBytes = 512ULL * 1024 * 1024;
// libtiff's and libpng's largest single allocation (a strip, a chunk): a
// forged size in a header asks for no more.
constexpr tmsize_t kMaxTiffAllocation = 256 << 20;
constexpr png_alloc_size_t kMaxPngChunk = 32 << 20;

bool Cancelled(const std::atomic<bool>* cancelled) {
  return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

// Where the bytes come from: memory, or a file read as the library asks.
class Source {
 public:
  virtual ~Source() = default;
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
  virtual bool Seek(uint64_t at) = 0;
  virtual uint64_t Tell() const = 0;
  virtual uint64_t Size() const = 0;
};

class MemorySource final : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, size_ - at_);
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }
  bool Seek(uint64_t at) override {
    if (at > size_) return false;
    at_ = size_t(at);
    return true;
  }
  uint64_t Tell() const override { return at_; }
  uint64_t Size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FileSource final : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) size_ = uint64_t(status.st_size);
  }
  ~FileSource() override { ::close(fd_); }
  size_t Read(uint8_t* buffer, size_t count) override {
    size_t filled = 0;
    while (filled < count) {
      const ssize_t got = ::pread(fd_, buffer + filled, count - filled, off_t(at_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += size_t(got);
      at_ += uint64_t(got);
    }
    return filled;
  }
  bool Seek(uint64_t at) override {
    at_ = at;
    return true;
  }
  uint64_t Tell() const override { return at_; }
  uint64_t Size() const override { return size_; }

 private:
  int fd_;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
};

// The reduction, by a whole factor, that leaves a stored picture at least
// neededWidth x neededHeight; 1 when it is shown at its own size or larger.
int ReductionFor(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight) {
  if (neededWidth <= 0 || neededHeight <= 0) return 1;
  const int64_t factor = std::min(width / neededWidth, height / neededHeight);
  // Sums of 128 x 128 premultiplied samples still fit in 32 bits.
  return int(std::clamp<int64_t>(factor, 1, 128));
}

// Rows of straight-alpha RGBA in, the picture reduced by a whole factor
// out: each output pixel the alpha-weighted average of its factor x factor
// block (the resampler finishes the job from there at the exact size).
class RowReducer {
 public:
  void Reset(int width, int height, int factor) {
    width_ = width, height_ = height, factor_ = std::max(1, factor);
    outWidth_ = (width + factor_ - 1) / factor_;
    const int outHeight = (height + factor_ - 1) / factor_;
    result_.width = outWidth_;
    result_.height = outHeight;
    result_.rgba.clear();
    result_.rgba.reserve(size_t(outWidth_) * size_t(outHeight) * 4);
    if (factor_ > 1) sums_.assign(size_t(outWidth_) * 4, 0);
    rowsIn_ = 0;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int RowsLeft() const { return height_ - rowsIn_; }
  void Add(const uint8_t* rgba) {
    if (rowsIn_ >= height_) return;
    ++rowsIn_;
    if (factor_ == 1) {
      result_.rgba.insert(result_.rgba.end(), rgba, rgba + size_t(width_) * 4);
      return;
    }
    const uint8_t* p = rgba;
    for (int column = 0; column < outWidth_; ++column) {
      uint32_t* sum = &sums_[size_t(column) * 4];
      const int end = std::min(width_, (column + 1) * factor_);
      uint32_t r = 0, g = 0, b = 0, alpha = 0;
      for (int x = column * factor_; x < end; ++x, p += 4) {
        const uint32_t a = p[3];
        r += p[0] * a, g += p[1] * a, b += p[2] * a, alpha += a;
      }
      sum[0] += r, sum[1] += g, sum[2] += b, sum[3] += alpha;
    }
    if (rowsIn_ % factor_ == 0 || rowsIn_ == height_) Flush();
  }
  // An opaque row of RGB samples, without an RGBA copy first (an
  // uncompressed TIFF is mostly this).
  void AddRgb(const uint8_t* rgb) {
    if (rowsIn_ >= height_) return;
    if (factor_ == 1) {
      const size_t at = result_.rgba.size();
      result_.rgba.resize(at + size_t(width_) * 4);
      uint8_t* out = &result_.rgba[at];
      for (int x = 0; x < width_; ++x, rgb += 3, out += 4) out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 255;
      ++rowsIn_;
      return;
    }
    ++rowsIn_;
    for (int column = 0; column < outWidth_; ++column) {
      uint32_t* sum = &sums_[size_t(column) * 4];
      const int count = std::min(width_, (column + 1) * factor_) - column * factor_;
      uint32_t r = 0, g = 0, b = 0;
      for (int i = 0; i < count; ++i, rgb += 3) r += rgb[0], g += rgb[1], b += rgb[2];
      sum[0] += r * 255, sum[1] += g * 255, sum[2] += b * 255, sum[3] += uint32_t(count) * 255;
    }
    if (rowsIn_ % factor_ == 0 || rowsIn_ == height_) Flush();
  }
  bool Complete() const { return rowsIn_ == height_; }
  Pixels Take() { return std::move(result_); }

 private:
  void Flush() {
    const int rows = (rowsIn_ - 1) % factor_ + 1;
    for (int x = 0; x < outWidth_; ++x) {
      uint32_t* sum = &sums_[size_t(x) * 4];
      const int columns = std::min(factor_, width_ - x * factor_);
      const uint32_t count = uint32_t(rows * columns);
      uint8_t out[4] = {0, 0, 0, 0};
      if (sum[3] > 0) {
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + sum[3] / 2) / sum[3]);
        out[3] = uint8_t((sum[3] + count / 2) / count);
      }
      result_.rgba.insert(result_.rgba.end(), out, out + 4);
      sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
  }

  int width_ = 0, height_ = 0, factor_ = 1, outWidth_ = 0, rowsIn_ = 0;
  std::vector<uint32_t> sums_;
  Pixels result_;
};

// 16 bits (or 10 and 12) to 8, rounded to nearest.
inline uint8_t To8(uint32_t value, uint32_t maximum) { return uint8_t((value * 255 + maximum / 2) / maximum); }

void Unpremultiply(uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const uint32_t a = rgba[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[c] = uint8_t(std::min<uint32_t>(255, (rgba[c] * 255 + a / 2) / a));
  }
}

// What every kind hands over before it is made upright and sRGB.
struct Stored {
  Pixels pixels;
  int width = 0;  // the stored picture's own size
  int height = 0;
  int orientation = 1;
  std::vector<uint8_t> profile;  // RGB or grey ICC, still to apply
};

// The needed stored size for a stored picture: the fit is for the upright one.
struct Needed {
  int64_t width = 0, height = 0;  // 0: own size
};
std::optional<Needed> NeededSize(int64_t width, int64_t height, int orientation, const Fit* fit) {
  if (fit == nullptr) return Needed{};
  const bool turned = orientation >= 5;
  const auto size = FitSize(double(turned ? height : width), double(turned ? width : height), *fit);
  if (!size) return std::nullopt;
  return turned ? Needed{size->pixelHeight, size->pixelWidth} : Needed{size->pixelWidth, size->pixelHeight};
}

Loaded<LibraryPicture> Upright(Stored stored) {
  ConvertToSrgb(stored.pixels, stored.profile);
  LibraryPicture picture;
  const bool turned = stored.orientation >= 5;
  picture.uprightWidth = turned ? stored.height : stored.width;
  picture.uprightHeight = turned ? stored.width : stored.height;
  picture.pixels = stored.orientation > 1 && stored.orientation <= 8
                       ? ApplyExifOrientation(stored.pixels, stored.orientation)
                       : std::move(stored.pixels);
  return picture;
}

// --- PNG -------------------------------------------------------------------

struct PngState {
  Source* source = nullptr;
  const Fit* fit = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  RowReducer reducer;
  std::vector<uint8_t> row;
  std::vector<uint8_t> whole;  // an interlaced picture, which comes in passes
  Stored stored;
  LoadFailure failure = LoadFailure::kBroken;
  bool rowsDone = false;
};

void PngRead(png_structp png, png_bytep buffer, png_size_t count) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (state->source->Read(buffer, count) != count) png_error(png, "cut short");
}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool Near(double a, double b, double within) { return a > b - within && a < b + within; }

// iCCP; else cHRM and gAMA made into a profile, unless they are sRGB's own
// (or an sRGB chunk says so).
void PngProfile(png_structp png, png_infop info, std::vector<uint8_t>& profile) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep data = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data != nullptr && length > 0) {
    profile.assign(data, data + length);
    return;
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) return;
  Chromaticities space = kSrgbChromaticities;
  const bool chrm = png_get_cHRM(png, info, &space.whiteX, &space.whiteY, &space.redX, &space.redY, &space.greenX,
                                 &space.greenY, &space.blueX, &space.blueY) != 0;
  double fileGamma = 0;
  const bool gama = png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0;
  const double srgb[] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  const double given[] = {space.whiteX, space.whiteY, space.redX,  space.redY,
                          space.greenX, space.greenY, space.blueX, space.blueY};
  bool srgbPrimaries = true;
  for (int i = 0; i < 8; ++i) srgbPrimaries = srgbPrimaries && Near(given[i], srgb[i], 0.01);
  const bool srgbCurve = !gama || Near(fileGamma, 1 / 2.2, 0.01);
  if ((!chrm || srgbPrimaries) && srgbCurve) return;
  profile = ProfileFromChromaticities(space, gama ? 1 / fileGamma : 0);
}

void PngEmitWhole(PngState* state, int width, int height) {
  for (int y = 0; y < height; ++y) state->reducer.Add(&state->whole[size_t(y) * size_t(width) * 4]);
}

void DecodePngInto(PngState* state) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
  if (png == nullptr) return;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    // Trouble after the last row (a damaged chunk at the end) costs nothing.
    if (state->rowsDone) state->failure = LoadFailure::kNone;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_user_limits(png, png_uint_32(kMaxPictureSide), png_uint_32(kMaxPictureSide));
  png_set_chunk_malloc_max(png, kMaxPngChunk);
  png_set_read_fn(png, state, PngRead);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (!WithinLimits(width, height)) {
    state->failure = LoadFailure::kTooLarge;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr)
    state->stored.orientation = ReadTiffOrientation(exif, exifLength);
  PngProfile(png, info, state->stored.profile);

  // Palettes, low bit depths and tRNS become RGB(A) 8; 16 bits are rounded
  // (scale, not strip); grey becomes RGB; no alpha becomes opaque alpha.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

  const auto needed = NeededSize(width, height, state->stored.orientation, state->fit);
  if (!needed) {
    state->failure = LoadFailure::kTooLarge;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  state->stored.width = int(width), state->stored.height = int(height);
  state->reducer.Reset(int(width), int(height), ReductionFor(width, height, needed->width, needed->height));
  if (passes > 1) {
    state->whole.resize(size_t(width) * height * 4);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        if (Cancelled(state->cancelled)) {
          state->failure = LoadFailure::kCancelled;
          png_destroy_read_struct(&png, &info, nullptr);
          return;
        }
        png_read_row(png, &state->whole[size_t(y) * width * 4], nullptr);
      }
    PngEmitWhole(state, int(width), int(height));
    state->whole = {};
  } else {
    state->row.resize(size_t(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (Cancelled(state->cancelled)) {
        state->failure = LoadFailure::kCancelled;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
      }
      png_read_row(png, state->row.data(), nullptr);
      state->reducer.Add(state->row.data());
    }
  }
  state->rowsDone = true;
  // An eXIf after the pixels is read with the end.
  png_read_end(png, info);
  if (state->stored.orientation == 1 && png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr)
    state->stored.orientation = ReadTiffOrientation(exif, exifLength);
  state->failure = LoadFailure::kNone;
  png_destroy_read_struct(&png, &info, nullptr);
}

Loaded<LibraryPicture> DecodePng(Source& source, const Fit* fit, const std::atomic<bool>* cancelled) {
  PngState state;
  state.source = &source;
  state.fit = fit;
  state.cancelled = cancelled;
  // The header's size, before libpng sees it: a picture beyond the limits
  // is too large, not broken.
  uint8_t head[24];
  if (source.Read(head, sizeof head) != sizeof head || !source.Seek(0)) return LoadFailure::kBroken;
  const uint32_t width = uint32_t(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
  const uint32_t height = uint32_t(head[20]) << 24 | head[21] << 16 | head[22] << 8 | head[23];
  if (std::memcmp(head + 12, "IHDR", 4) == 0 && width > 0 && height > 0 && !WithinLimits(width, height))
    return LoadFailure::kTooLarge;
  DecodePngInto(&state);
  if (state.failure != LoadFailure::kNone) return state.failure;
  if (!state.reducer.Complete()) return LoadFailure::kBroken;
  state.stored.pixels = state.reducer.Take();
  return Upright(std::move(state.stored));
}

// --- WebP ------------------------------------------------------------------

// A chunk of an extended WebP (ICCP, EXIF); empty when there is none.
std::vector<uint8_t> WebpChunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  std::vector<uint8_t> bytes;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
    bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

Loaded<LibraryPicture> DecodeWebp(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled) {
  // An extended header's canvas is read here: libwebp looks for the image
  // data before it says how large the canvas is.
  if (size >= 30 && std::memcmp(data + 12, "VP8X", 4) == 0) {
    const int64_t canvasWidth = 1 + (int64_t(data[24]) | int64_t(data[25]) << 8 | int64_t(data[26]) << 16);
    const int64_t canvasHeight = 1 + (int64_t(data[27]) | int64_t(data[28]) << 8 | int64_t(data[29]) << 16);
    if (!WithinLimits(canvasWidth, canvasHeight)) return LoadFailure::kTooLarge;
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return LoadFailure::kBroken;
  if (!WithinLimits(features.width, features.height)) return LoadFailure::kTooLarge;
  const WebPData whole{data, size};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&whole), WebPDemuxDelete);
  if (!demux) return LoadFailure::kBroken;
  Stored stored;
  stored.width = features.width, stored.height = features.height;
  stored.profile = WebpChunk(demux.get(), "ICCP");
  const auto exif = WebpChunk(demux.get(), "EXIF");
  stored.orientation = ReadTiffOrientation(exif.data(), exif.size());
  const auto needed = NeededSize(features.width, features.height, stored.orientation, fit);
  if (!needed) return LoadFailure::kTooLarge;
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;

  if (features.has_animation) {
    // The first frame drawn on the canvas.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return LoadFailure::kBroken;
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&whole, &options),
                                                                         WebPAnimDecoderDelete);
    if (!decoder) return LoadFailure::kBroken;
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) ||
        canvas == nullptr)
      return LoadFailure::kBroken;
    RowReducer reducer;
    reducer.Reset(int(info.canvas_width), int(info.canvas_height),
                  ReductionFor(info.canvas_width, info.canvas_height, needed->width, needed->height));
    for (uint32_t y = 0; y < info.canvas_height; ++y) reducer.Add(canvas + size_t(y) * info.canvas_width * 4);
    stored.width = int(info.canvas_width), stored.height = int(info.canvas_height);
    stored.pixels = reducer.Take();
    return Upright(std::move(stored));
  }

  // libwebp scales while it decodes: a large WebP is decoded at the size it
  // is shown at.
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return LoadFailure::kBroken;
  int outWidth = features.width, outHeight = features.height;
  if (needed->width > 0 && needed->width < features.width && needed->height < features.height) {
    outWidth = int(needed->width), outHeight = int(needed->height);
    config.options.use_scaling = 1;
    config.options.scaled_width = outWidth;
    config.options.scaled_height = outHeight;
  }
  config.options.use_threads = 1;
  stored.pixels.width = outWidth, stored.pixels.height = outHeight;
  stored.pixels.rgba.resize(size_t(outWidth) * size_t(outHeight) * 4);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = stored.pixels.rgba.data();
  config.output.u.RGBA.stride = outWidth * 4;
  config.output.u.RGBA.size = stored.pixels.rgba.size();
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return LoadFailure::kBroken;
  return Upright(std::move(stored));
}

// --- HEIF, HEIC, AVIF --------------------------------------------------------

using HeifContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using HeifHandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

// The colour space a HEIF's nclx box names, as a profile; empty for BT.709
// primaries (sRGB's) and for what is left unspecified.
std::vector<uint8_t> NclxProfile(const heif_color_profile_nclx& nclx) {
  if (nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
      nclx.color_primaries == heif_color_primaries_unspecified)
    return {};
  const Chromaticities space{nclx.color_primary_white_x, nclx.color_primary_white_y, nclx.color_primary_red_x,
                             nclx.color_primary_red_y,   nclx.color_primary_green_x, nclx.color_primary_green_y,
                             nclx.color_primary_blue_x,  nclx.color_primary_blue_y};
  double gamma = 0;  // the sRGB curve, which Display P3 shares
  switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      gamma = -1;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      gamma = 2.2;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      gamma = 2.8;
      break;
    case heif_transfer_characteristic_linear:
      gamma = 1;
      break;
    default:
      break;
  }
  return ProfileFromChromaticities(space, gamma);
}

std::vector<uint8_t> HeifProfile(const heif_image_handle* handle) {
  std::vector<uint8_t> profile;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    profile.resize(heif_image_handle_get_raw_color_profile_size(handle));
    if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
      profile.clear();
    return profile;
  }
  // libheif hands over the colour space even when it says it is wrong
  // (unknown primaries): it is freed either way, used only when right.
  heif_color_profile_nclx* nclx = nullptr;
  const bool read = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
  if (read && nclx != nullptr) profile = NclxProfile(*nclx);
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  return profile;
}

// The YCbCr (or grey) planes a HEIF's decoder gives, as libheif itself
// would turn them into RGB: the matrix and range its nclx box names (else
// BT.601, full range, as libheif takes it), each chroma sample for the
// pixels it covers. False for layouts left to libheif.
bool ReducePlanes(const heif_image* image, const heif_image_handle* handle, const Needed& needed,
                  RowReducer& reducer) {
  const heif_colorspace space = heif_image_get_colorspace(image);
  const heif_chroma chroma = heif_image_get_chroma_format(image);
  const bool grey = space == heif_colorspace_monochrome;
  const bool rgb = space == heif_colorspace_RGB && chroma == heif_chroma_444;
  if (!grey && !rgb &&
      !(space == heif_colorspace_YCbCr &&
        (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444)))
    return false;
  // RGB planes stand where Y, Cb and Cr would: G, B, R, as the identity
  // matrix orders them.
  const heif_channel first = rgb ? heif_channel_G : heif_channel_Y;
  const int width = heif_image_get_width(image, first), height = heif_image_get_height(image, first);
  const int bits = heif_image_get_bits_per_pixel_range(image, first);
  if (width <= 0 || height <= 0 || !WithinLimits(width, height) || bits < 8 || bits > 16) return false;
  const int shiftX = chroma == heif_chroma_444 || grey ? 0 : 1, shiftY = chroma == heif_chroma_420 ? 1 : 0;
  struct Plane {
    const uint8_t* data = nullptr;
    int stride = 0;
    int bits = 8;
    int width = 0, height = 0;
  };
  const auto plane = [&](heif_channel channel) {
    Plane p;
    if (!heif_image_has_channel(image, channel)) return p;
    p.data = heif_image_get_plane_readonly(image, channel, &p.stride);
    p.bits = heif_image_get_bits_per_pixel_range(image, channel);
    p.width = heif_image_get_width(image, channel), p.height = heif_image_get_height(image, channel);
    return p;
  };
  const Plane luma = plane(first), cb = plane(rgb ? heif_channel_B : heif_channel_Cb),
              cr = plane(rgb ? heif_channel_R : heif_channel_Cr);
  const Plane alpha = plane(heif_channel_Alpha);
  if (luma.data == nullptr || luma.bits != bits) return false;
  if (!grey) {
    const int chromaWidth = (width + shiftX) >> shiftX, chromaHeight = (height + shiftY) >> shiftY;
    for (const Plane* p : {&cb, &cr})
      if (p->data == nullptr || p->bits != bits || p->width < chromaWidth || p->height < chromaHeight) return false;
  }
  const bool hasAlpha = alpha.data != nullptr && alpha.width >= width && alpha.height >= height &&
                        alpha.bits >= 8 && alpha.bits <= 16;

  // The matrix: BT.601 unless the colour space says another.
  double kr = 0.299, kb = 0.114;
  bool full = true, identity = false;
  heif_color_profile_nclx* nclx = nullptr;
  if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok || nclx == nullptr) {
    if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
    nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok && nclx != nullptr) {
      heif_nclx_color_profile_free(nclx);
      nclx = nullptr;
    }
  }
  if (rgb) {
    identity = true;
  } else if (nclx != nullptr) {
    full = nclx->full_range_flag != 0;
    switch (nclx->matrix_coefficients) {
      case heif_matrix_coefficients_RGB_GBR:
        identity = true;
        break;
      case heif_matrix_coefficients_ITU_R_BT_709_5:
        kr = 0.2126, kb = 0.0722;
        break;
      case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
      case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance:
        kr = 0.2627, kb = 0.0593;
        break;
      case heif_matrix_coefficients_SMPTE_240M:
        kr = 0.212, kb = 0.087;
        break;
      case heif_matrix_coefficients_US_FCC_T47:
        kr = 0.30, kb = 0.11;
        break;
      default:
        break;
    }
  }
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  const double maximum = double((1u << bits) - 1), scale = double(1u << (bits - 8));
  const double lumaOffset = full ? 0 : 16 * scale, lumaRange = full ? maximum : 219 * scale;
  const double chromaOffset = double(1u << (bits - 1)), chromaRange = full ? maximum : 224 * scale;
  const double crToR = 2 - 2 * kr, cbToB = 2 - 2 * kb;
  const double crToG = -crToR * kr / (1 - kr - kb), cbToG = -cbToB * kb / (1 - kr - kb);
  const auto sample = [](const Plane& p, int x, int y) -> uint32_t {
    const uint8_t* row = p.data + size_t(y) * size_t(p.stride);
    if (p.bits == 8) return row[x];
    uint16_t value;
    std::memcpy(&value, row + size_t(x) * 2, 2);
    return value;
  };
  const auto to8 = [](double v) { return uint8_t(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
  const uint32_t alphaMaximum = hasAlpha ? (1u << alpha.bits) - 1 : 255;
  const bool premultiplied = hasAlpha && heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;

  reducer.Reset(width, height, ReductionFor(width, height, needed.width, needed.height));
  std::vector<uint8_t> row(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &row[size_t(x) * 4];
      const double luminance = (double(std::min<uint32_t>(sample(luma, x, y), uint32_t(maximum))) - lumaOffset) / lumaRange;
      if (grey) {
        out[0] = out[1] = out[2] = to8(luminance);
      } else {
        const double u = (double(sample(cb, x >> shiftX, y >> shiftY)) - chromaOffset) / chromaRange;
        const double v = (double(sample(cr, x >> shiftX, y >> shiftY)) - chromaOffset) / chromaRange;
        if (identity) {
          const auto plain = [&](const Plane& p) { return double(sample(p, x >> shiftX, y >> shiftY)) / maximum; };
          out[0] = to8(plain(cr)), out[1] = to8(luminance), out[2] = to8(plain(cb));
        } else {
          out[0] = to8(luminance + crToR * v);
          out[1] = to8(luminance + crToG * v + cbToG * u);
          out[2] = to8(luminance + cbToB * u);
        }
      }
      out[3] = hasAlpha ? To8(std::min(sample(alpha, x, y), alphaMaximum), alphaMaximum) : 255;
    }
    if (premultiplied) Unpremultiply(row.data(), size_t(width));
    reducer.Add(row.data());
  }
  return reducer.Complete();
}

Loaded<LibraryPicture> DecodeHeif(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled) {
  HeifContext context(heif_context_alloc(), heif_context_free);
  if (!context) return LoadFailure::kBroken;
  // A phone's HEIC is a grid of tiles, decoded side by side.
  heif_context_set_max_decoding_threads(context.get(), int(std::max(1u, std::thread::hardware_concurrency())));
  // libheif refuses sizes beyond its own limits while it reads the boxes.
  const heif_error read = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
  if (read.code != heif_error_Ok)
    return read.subcode == heif_suberror_Security_limit_exceeded ? LoadFailure::kTooLarge : LoadFailure::kBroken;
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || primary == nullptr)
    return LoadFailure::kBroken;
  const HeifHandle handle(primary, heif_image_handle_release);
  // The size after the picture's own rotation and crop, which libheif
  // applies while it decodes.
  const int width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
  if (width <= 0 || height <= 0) return LoadFailure::kBroken;
  if (!WithinLimits(width, height)) return LoadFailure::kTooLarge;
  const auto needed = NeededSize(width, height, 1, fit);
  if (!needed) return LoadFailure::kTooLarge;
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;

  Stored stored;
  stored.profile = HeifProfile(primary);
  {
    // The decoder's own planes: converted to RGB here a row at a time, a
    // 48-megapixel photo never has an RGB copy of its own size.
    heif_image* planar = nullptr;
    // libheif 1.15 mirrors 8-bit pictures only: a deeper one with a mirror
    // transform is refused here, and is broken for the show.
    const heif_error error =
        heif_decode_image(primary, &planar, heif_colorspace_undefined, heif_chroma_undefined, nullptr);
    if (error.code != heif_error_Ok || planar == nullptr) {
      if (planar != nullptr) heif_image_release(planar);
      return LoadFailure::kBroken;
    }
    const HeifImage image(planar, heif_image_release);
    if (Cancelled(cancelled)) return LoadFailure::kCancelled;
    RowReducer reducer;
    if (ReducePlanes(planar, primary, *needed, reducer)) {
      stored.width = reducer.Width(), stored.height = reducer.Height();
      stored.pixels = reducer.Take();
      return Upright(std::move(stored));
    }
  }
  // Any other layout (RGB planes, an odd chroma) through libheif's own
  // conversion.
  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decodedImage = nullptr;
  if (heif_decode_image(primary, &decodedImage, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok ||
      decodedImage == nullptr)
    return LoadFailure::kBroken;
  const HeifImage image(decodedImage, heif_image_release);
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decodedImage, heif_channel_interleaved, &stride);
  const int planeWidth = heif_image_get_width(decodedImage, heif_channel_interleaved);
  const int planeHeight = heif_image_get_height(decodedImage, heif_channel_interleaved);
  if (plane == nullptr || planeWidth <= 0 || planeHeight <= 0 || !WithinLimits(planeWidth, planeHeight))
    return LoadFailure::kBroken;
  const int channels = alpha ? 4 : 3;
  const int bits = deep ? heif_image_get_bits_per_pixel_range(decodedImage, heif_channel_interleaved) : 8;
  const uint32_t maximum = (1u << std::clamp(bits, 1, 16)) - 1;
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(decodedImage) != 0;

  RowReducer reducer;
  reducer.Reset(planeWidth, planeHeight, ReductionFor(planeWidth, planeHeight, needed->width, needed->height));
  std::vector<uint8_t> row(size_t(planeWidth) * 4);
  for (int y = 0; y < planeHeight; ++y) {
    const uint8_t* in = plane + size_t(y) * size_t(stride);
    for (size_t x = 0; x < size_t(planeWidth); ++x) {
      uint8_t* out = &row[x * 4];
      for (int c = 0; c < channels; ++c) {
        if (deep) {
          const size_t at = (x * size_t(channels) + size_t(c)) * 2;
          out[c] = To8(std::min<uint32_t>(maximum, uint32_t(in[at]) | uint32_t(in[at + 1]) << 8), maximum);
        } else {
          out[c] = in[x * size_t(channels) + size_t(c)];
        }
      }
      if (!alpha) out[3] = 255;
    }
    if (premultiplied) Unpremultiply(row.data(), size_t(planeWidth));
    reducer.Add(row.data());
  }
  stored.width = planeWidth, stored.height = planeHeight;
  stored.pixels = reducer.Take();
  return Upright(std::move(stored));
}

// --- TIFF --------------------------------------------------------------------

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
  if (count < 0) return -1;
  return tmsize_t(static_cast<Source*>(handle)->Read(static_cast<uint8_t*>(buffer), size_t(count)));
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  uint64_t at = offset;
  if (whence == SEEK_CUR) at = source->Tell() + offset;
  if (whence == SEEK_END) at = source->Size() + offset;
  if (!source->Seek(at)) return toff_t(-1);
  return at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<Source*>(handle)->Size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The layout the rows are read in whole samples: 8 or 16 bits, all
// samples of a pixel together, grey, RGB or CMYK ink.
struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t alpha = EXTRASAMPLE_UNSPECIFIED;  // what the first extra sample is
  bool hasAlpha = false;
};

// One stored row of samples into RGBA.
void TiffRowToRgba(const TiffLayout& layout, const uint8_t* in, uint8_t* out, CmykConverter* cmyk) {
  const size_t width = layout.width;
  const uint32_t maximum = layout.bits == 16 ? 65535 : 255;
  const auto sample = [&](size_t x, int c) -> uint8_t {
    const size_t index = x * layout.samples + size_t(c);
    if (layout.bits == 8) return in[index];
    uint16_t value;
    std::memcpy(&value, in + index * 2, 2);  // libtiff has swapped it to our order
    return To8(value, maximum);
  };
  if (layout.photometric == PHOTOMETRIC_SEPARATED) {
    for (size_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) out[x * 4 + size_t(c)] = sample(x, c);
    if (cmyk != nullptr) {
      cmyk->Row(out, out, int(width));
      return;
    }
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = &out[x * 4];
      const int k = 255 - p[3];
      p[0] = uint8_t((255 - p[0]) * k / 255), p[1] = uint8_t((255 - p[1]) * k / 255);
      p[2] = uint8_t((255 - p[2]) * k / 255), p[3] = 255;
    }
    return;
  }
  const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK;
  if (!grey && layout.bits == 8 && layout.samples == 3) {  // the common case, without a sample at a time
    for (size_t x = 0; x < width; ++x) out[x * 4] = in[x * 3], out[x * 4 + 1] = in[x * 3 + 1], out[x * 4 + 2] = in[x * 3 + 2], out[x * 4 + 3] = 255;
    return;
  }
  const int colours = grey ? 1 : 3;
  for (size_t x = 0; x < width; ++x) {
    uint8_t* p = &out[x * 4];
    if (grey)
      p[0] = p[1] = p[2] = sample(x, 0);
    else
      p[0] = sample(x, 0), p[1] = sample(x, 1), p[2] = sample(x, 2);
    p[3] = layout.hasAlpha ? sample(x, colours) : 255;
  }
  if (layout.hasAlpha && layout.alpha == EXTRASAMPLE_ASSOCALPHA) Unpremultiply(out, width);
}

// The layouts read as samples; everything else goes through libtiff's
// RGBA reader (palettes, 1 to 4 bits, YCbCr, planes apart, LogLuv...).
bool ReadAsSamples(TIFF* tiff, TiffLayout& layout) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_OJPEG) return false;
  if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
    // libjpeg turns JPEG-in-TIFF's YCbCr into RGB itself.
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    layout.photometric = PHOTOMETRIC_RGB;
  }
  if (layout.planar != PLANARCONFIG_CONTIG || (layout.bits != 8 && layout.bits != 16)) return false;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra != nullptr)
    layout.alpha = extra[0];
  const bool alphaKnown = layout.alpha == EXTRASAMPLE_ASSOCALPHA || layout.alpha == EXTRASAMPLE_UNASSALPHA;
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      layout.hasAlpha = layout.samples >= 2 && alphaKnown;
      return layout.samples >= 1;
    case PHOTOMETRIC_RGB:
      layout.hasAlpha = layout.samples >= 4 && alphaKnown;
      return layout.samples >= 3;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inks = INKSET_CMYK;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
      return inks == INKSET_CMYK && layout.samples >= 4;
    }
    default:
      return false;
  }
}

struct TiffRows {
  RowReducer reducer;
  LoadFailure failure = LoadFailure::kNone;
};

void ReadTiffSamples(TIFF* tiff, const TiffLayout& layout, CmykConverter* cmyk, const std::atomic<bool>* cancelled,
                     TiffRows& read) {
  const size_t storedRow = size_t(layout.width) * layout.samples * (layout.bits / 8);
  std::vector<uint8_t> rgba(size_t(layout.width) * 4);
  const bool plainRgb = layout.photometric == PHOTOMETRIC_RGB && layout.bits == 8 && layout.samples == 3;
  if (!TIFFIsTiled(tiff)) {
    if (TIFFScanlineSize64(tiff) < uint64_t(storedRow)) {
      read.failure = LoadFailure::kBroken;
      return;
    }
    const auto emit = [&](const uint8_t* row) {
      if (plainRgb) {
        read.reducer.AddRgb(row);
        return;
      }
      TiffRowToRgba(layout, row, rgba.data(), cmyk);
      read.reducer.Add(rgba.data());
    };
    // Whole strips where they are small: a compressed strip decoded in one
    // go costs far less than row by row. A picture of one huge strip (an
    // uncompressed scan) is read a row at a time instead.
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const uint64_t stripBytes = uint64_t(std::min(rowsPerStrip, layout.height)) * storedRow;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (rowsPerStrip > 0 && stripBytes <= (16u << 20) && compression != COMPRESSION_JPEG &&
        uint64_t(TIFFStripSize64(tiff)) == stripBytes) {
      std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
      for (uint32_t top = 0, index = 0; top < layout.height; top += rowsPerStrip, ++index) {
        if (Cancelled(cancelled)) {
          read.failure = LoadFailure::kCancelled;
          return;
        }
        const uint32_t rows = std::min(rowsPerStrip, layout.height - top);
        const tmsize_t wanted = tmsize_t(uint64_t(rows) * storedRow);
        if (TIFFReadEncodedStrip(tiff, index, strip.data(), wanted) != wanted) {
          read.failure = LoadFailure::kBroken;
          return;
        }
        for (uint32_t y = 0; y < rows; ++y) emit(&strip[size_t(y) * storedRow]);
      }
      return;
    }
    std::vector<uint8_t> line(size_t(TIFFScanlineSize64(tiff)));
    for (uint32_t y = 0; y < layout.height; ++y) {
      if (Cancelled(cancelled)) {
        read.failure = LoadFailure::kCancelled;
        return;
      }
      if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
        read.failure = LoadFailure::kBroken;
        return;
      }
      emit(line.data());
    }
    return;
  }
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const uint64_t tileRow = uint64_t(tileWidth) * layout.samples * (layout.bits / 8);
  if (tileWidth == 0 || tileHeight == 0 || uint64_t(TIFFTileSize64(tiff)) < tileRow * tileHeight || tileRow * tileHeight > uint64_t(kMaxTiffAllocation)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  const uint32_t bandRows = std::min(tileHeight, layout.height);
  // A row of tiles is held whole: tall tiles across a wide picture are
  // refused before that costs more than a strip may.
  if (uint64_t(storedRow) * bandRows > uint64_t(kMaxTiffAllocation)) {
    read.failure = LoadFailure::kTooLarge;
    return;
  }
  std::vector<uint8_t> tile(size_t(TIFFTileSize64(tiff)));
  std::vector<uint8_t> band(storedRow * bandRows);
  for (uint32_t top = 0; top < layout.height; top += tileHeight) {
    const uint32_t rows = std::min(tileHeight, layout.height - top);
    for (uint32_t left = 0; left < layout.width; left += tileWidth) {
      if (Cancelled(cancelled)) {
        read.failure = LoadFailure::kCancelled;
        return;
      }
      if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) {
        read.failure = LoadFailure::kBroken;
        return;
      }
      const size_t bytes = size_t(std::min(tileWidth, layout.width - left)) * layout.samples * (layout.bits / 8);
      const size_t offset = size_t(left) * layout.samples * (layout.bits / 8);
      for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(&band[y * storedRow + offset], &tile[size_t(y) * size_t(tileRow)], bytes);
    }
    for (uint32_t y = 0; y < rows; ++y) {
      TiffRowToRgba(layout, &band[y * storedRow], rgba.data(), cmyk);
      read.reducer.Add(rgba.data());
    }
  }
}

void ReadTiffRgba(TIFF* tiff, const TiffLayout& layout, int orientation, const std::atomic<bool>* cancelled,
                  TiffRows& read) {
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff, message)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  // Asked for the file's own orientation, libtiff hands the rows over as
  // stored, top first; they are turned upright with the other kinds.
  image.req_orientation = uint16_t(orientation);
  const bool premultiplied = image.alpha != 0;
  // Bands of rows: a few megabytes of libtiff's packed pixels at a time.
  const uint32_t bandRows = std::max<uint32_t>(1, std::min<uint32_t>(layout.height, (8u << 20) / (layout.width * 4)));
  std::vector<uint32_t> raster(size_t(layout.width) * bandRows);
  for (uint32_t top = 0; top < layout.height && read.failure == LoadFailure::kNone; top += bandRows) {
    if (Cancelled(cancelled)) {
      read.failure = LoadFailure::kCancelled;
      break;
    }
    const uint32_t rows = std::min(bandRows, layout.height - top);
    image.row_offset = int(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), layout.width, rows)) {
      read.failure = LoadFailure::kBroken;
      break;
    }
    for (uint32_t y = 0; y < rows; ++y) {
      auto* row = reinterpret_cast<uint8_t*>(&raster[size_t(y) * layout.width]);
      // ABGR packed in a 32-bit word: R, G, B, A bytes in our order.
      for (uint32_t x = 0; x < layout.width; ++x) {
        const uint32_t pixel = raster[size_t(y) * layout.width + x];
        row[x * 4 + 0] = uint8_t(TIFFGetR(pixel)), row[x * 4 + 1] = uint8_t(TIFFGetG(pixel));
        row[x * 4 + 2] = uint8_t(TIFFGetB(pixel)), row[x * 4 + 3] = uint8_t(TIFFGetA(pixel));
      }
      if (premultiplied) Unpremultiply(row, layout.width);
      read.reducer.Add(row);
    }
  }
  TIFFRGBAImageEnd(&image);
}

Loaded<LibraryPicture> DecodeTiff(Source& source, const Fit* fit, const std::atomic<bool>* cancelled) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return LoadFailure::kBroken;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffQuiet, nullptr);
  // "m": no memory mapping, every byte comes through the source.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite,
                                                                 TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap,
                                                                 options.get()));
  if (!tiff) return LoadFailure::kBroken;
  TiffLayout layout;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &layout.height) || layout.width == 0 || layout.height == 0)
    return LoadFailure::kBroken;
  if (!WithinLimits(layout.width, layout.height)) return LoadFailure::kTooLarge;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &layout.planar);
  if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &layout.photometric)) layout.photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;

  Stored stored;
  stored.width = int(layout.width), stored.height = int(layout.height), stored.orientation = orientation;
  uint32_t profileSize = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr && profileSize > 0)
    stored.profile.assign(static_cast<uint8_t*>(profile), static_cast<uint8_t*>(profile) + profileSize);
  const auto needed = NeededSize(layout.width, layout.height, orientation, fit);
  if (!needed) return LoadFailure::kTooLarge;

  TiffRows read;
  read.reducer.Reset(int(layout.width), int(layout.height),
                     ReductionFor(layout.width, layout.height, needed->width, needed->height));
  if (ReadAsSamples(tiff.get(), layout)) {
    std::unique_ptr<CmykConverter> cmyk;
    if (layout.photometric == PHOTOMETRIC_SEPARATED) {
      // The ink goes through its profile here; the RGB result needs none.
      cmyk = CmykConverter::Make(stored.profile.data(), stored.profile.size(), false);
      stored.profile.clear();
    }
    ReadTiffSamples(tiff.get(), layout, cmyk.get(), cancelled, read);
  } else {
    if (layout.photometric == PHOTOMETRIC_SEPARATED) stored.profile.clear();
    ReadTiffRgba(tiff.get(), layout, orientation, cancelled, read);
  }
  if (read.failure != LoadFailure::kNone) return read.failure;
  if (!read.reducer.Complete()) return LoadFailure::kBroken;
  stored.pixels = read.reducer.Take();
  return Upright(std::move(stored));
}

Loaded<LibraryPicture> DecodeFromSource(PictureKind kind, Source& source, const Fit* fit,
                                        const std::atomic<bool>* cancelled) {
  if (fit != nullptr && !FitSize(1, 1, *fit)) return LoadFailure::kTooLarge;
  try {
    switch (kind) {
      case PictureKind::kPng:
        return DecodePng(source, fit, cancelled);
      case PictureKind::kTiff:
        return DecodeTiff(source, fit, cancelled);
      default:
        return LoadFailure::kUnknownKind;
    }
  } catch (const std::bad_alloc&) {
    return LoadFailure::kTooLarge;
  }
}

}  // namespace

Loaded<LibraryPicture> DecodeLibraryKind(PictureKind kind, const uint8_t* data, size_t size, const Fit* fit,
                                         const std::atomic<bool>* cancelled) {
  if (data == nullptr || size == 0) return LoadFailure::kBroken;
  if (fit != nullptr && !FitSize(1, 1, *fit)) return LoadFailure::kTooLarge;
  try {
    switch (kind) {
      case PictureKind::kWebp:
        return DecodeWebp(data, size, fit, cancelled);
      case PictureKind::kHeif:
        return DecodeHeif(data, size, fit, cancelled);
      default: {
        MemorySource source(data, size);
        return DecodeFromSource(kind, source, fit, cancelled);
      }
    }
  } catch (const std::bad_alloc&) {
    return LoadFailure::kTooLarge;
  }
}

Loaded<LibraryPicture> LoadLibraryKind(PictureKind kind, const std::string& path, const Fit* fit,
                                       const std::atomic<bool>* cancelled) {
  if (kind == PictureKind::kPng || kind == PictureKind::kTiff) {
    const int fd = toolkit::OpenRegularFile(path);
    if (fd < 0) return LoadFailure::kUnreadable;
    FileSource source(fd);
    if (source.Size() > kMaxFileBytes) return LoadFailure::kTooLarge;
    return DecodeFromSource(kind, source, fit, cancelled);
  }
  // WebP and HEIF files are small for their size (a phone's 48-megapixel
  // HEIC is a few megabytes); their libraries read from memory.
  const auto bytes = ReadFileStart(path, kMaxFileBytes, kMaxFileBytes);
  if (!bytes) return bytes.failure;
  return DecodeLibraryKind(kind, bytes->data(), bytes->size(), fit, cancelled);
}

}  // namespace imaging
