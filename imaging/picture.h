// The program's picture library: BMP, GIF, JPEG and WMF files turned into
// RGBA pixels at the size they are shown at. The show and the settings
// dialog's preview both load through it, so both see the same picture; the
// dialog's skin and the preview still decode from memory through it.
//
// Everything here works without a display and may run on any thread: it
// knows no window, renderer, texture or widget. A file that cannot be read
// as a picture (missing, not a regular file, truncated, not a picture, too
// large, a WMF that kills its decoder) yields no picture and the reason.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace imaging {

// R,G,B,A bytes, rows top-down, no padding between rows.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Pictures larger than this on a side, or in area, are never decoded whole:
// a JPEG is decoded at a reduced size that fits, any other kind is refused.
// A header is cheap to forge, and decoders allocate whatever it claims.
inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPictureArea = 100'000'000;
bool WithinLimits(int64_t width, int64_t height);
// The most pixels a picture that can be decoded at a reduced size (a JPEG)
// is decoded to: what a screen shows of it is far less, and more would make
// one picture cost more memory than the whole show. A header that needs
// more even at the smallest reduction is refused.
inline constexpr int64_t kMaxReducedArea = 24'000'000;

// How large a picture is made from its own upright size w0 x h0.
struct Fit {
  enum class Rule {
    // shown height = size, shown width = w0 * size / h0; pixels rounded to
    // nearest, halves to even (the show).
    kHeight,
    // the longer side = size, the other in proportion (a square picture
    // fills it); pixels rounded to nearest, halves away from zero (the
    // dialog's preview box).
    kSquare,
  };
  Rule rule = Rule::kHeight;
  double size = 0;
  static Fit ToHeight(double height) { return {Rule::kHeight, height}; }
  static Fit IntoSquare(double side) { return {Rule::kSquare, side}; }
};

// The shown size and its pixel size (at least 1 on each side). nullopt when
// a size is not positive or the pixels would exceed the limits above.
struct FittedSize {
  float shownWidth;
  float shownHeight;
  int pixelWidth;
  int pixelHeight;
};
std::optional<FittedSize> FitSize(double w0, double h0, const Fit& fit);
inline std::optional<FittedSize> ScaleToHeight(double w0, double h0, double targetHeight) {
  return FitSize(w0, h0, Fit::ToHeight(targetHeight));
}

// Why a picture could not be had.
enum class LoadFailure {
  kNone,            // it loaded
  kNotFound,        // no file of that name
  kUnreadable,      // there, but it cannot be opened (no permission)
  kNotRegularFile,  // a folder, a FIFO, a device, a socket
  kUnknownKind,     // its first bytes are no picture kind this library reads
  kTooLarge,        // the file, or the size its header gives, exceeds the limits
  kBroken,          // cut short or damaged; a metafile whose decoder failed
  kTimedOut,        // a metafile's decoder did not finish in time
  kCancelled,       // given up because nobody wanted it any more
  kNoCodec,         // a kind this system has no decoder for (Windows without its WebP, HEIF or AV1 extension)
};
// A few words for a message: "not found", "too large", ...
constexpr const char* Describe(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kNone:
      return "loaded";
    case LoadFailure::kNotFound:
      return "not found";
    case LoadFailure::kUnreadable:
      return "not readable";
    case LoadFailure::kNotRegularFile:
      return "not a regular file";
    case LoadFailure::kUnknownKind:
      return "not a picture of a known kind";
    case LoadFailure::kTooLarge:
      return "too large";
    case LoadFailure::kBroken:
      return "broken";
    case LoadFailure::kTimedOut:
      return "timed out";
    case LoadFailure::kCancelled:
      return "given up";
    case LoadFailure::kNoCodec:
      return "no decoder on this system for its kind";
  }
  return "broken";
}

// How many loads failed for each reason.
using LoadFailures = std::map<LoadFailure, int>;

// A picture or the reason there is none. Reads like an optional: true when
// it holds the picture.
template <class T>
struct Loaded {
  std::optional<T> value;
  LoadFailure failure = LoadFailure::kNone;

  Loaded(T loaded) : value(std::move(loaded)) {}
  Loaded(LoadFailure why) : failure(why) {}
  // From a decoder that cannot say why it has nothing: broken, then.
  Loaded(std::optional<T> maybe)
      : value(std::move(maybe)), failure(value ? LoadFailure::kNone : LoadFailure::kBroken) {}
  explicit operator bool() const { return value.has_value(); }
  bool has_value() const { return value.has_value(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
};

struct Picture {
  Pixels pixels;  // at the fitted pixel size
  float shownWidth = 0;
  float shownHeight = 0;
  // The picture's own size, upright (after EXIF orientation); a metafile's
  // at 96 dots per inch.
  int naturalWidth = 0;
  int naturalHeight = 0;
};

// How a WMF is decoded: libwmf crashes on some real files, so it runs in a
// short-lived child process (a program linking this library, started again
// with kWmfChildSwitch) that hands the pixels back through a pipe.
struct WmfDecodeOptions {
  std::string executable = "/proc/self/exe";
  std::chrono::milliseconds timeLimit{5000};
};

struct LoadOptions {
  WmfDecodeOptions wmf;
  // When set and it becomes true, a JPEG or WMF decode in progress gives up
  // (kCancelled) instead of finishing: nobody waits for a picture no longer
  // wanted.
  const std::atomic<bool>* cancelled = nullptr;
};

// Decodes `path` at the size `fit` gives for its upright size. The kind is
// told by the file's first bytes, whatever its name says; the size is read
// from the header before anything is allocated for the pixels.
using LoadResult = Loaded<Picture>;
LoadResult LoadPicture(const std::string& path, const Fit& fit, const LoadOptions& options = {});
inline LoadResult LoadScaledPicture(const std::string& path, double targetHeight) {
  return LoadPicture(path, Fit::ToHeight(targetHeight));
}

// A picture held in memory (the program's own artwork: BMP, GIF, JPEG, ICO
// or CUR, told by its first bytes) at its own size, EXIF orientation
// applied. An icon or pointer gives its first image, the pixels its mask
// hides with alpha 0, and a pointer its hot spot. Nothing is read outside
// [data, data + size).
struct MemoryPicture {
  Pixels pixels;
  int hotX = 0;
  int hotY = 0;
};
Loaded<MemoryPicture> DecodePictureInMemory(const uint8_t* data, size_t size);

// Resamples to width x height: an area average where the picture shrinks
// (every source pixel counts, so fine detail does not flicker into
// stripes), bilinear where it grows. Colours are weighed by alpha
// (premultiplied while filtering).
Pixels ResizePixels(const Pixels& source, int width, int height);

// The hidden child mode for WMF decoding: arguments are {kWmfChildSwitch,
// path, fit rule, fit size}; the pixels go to file descriptor 3.
inline constexpr char kWmfChildSwitch[] = "--decode-wmf-child";
int WmfChildMain(const std::vector<std::string>& arguments);

}  // namespace imaging
