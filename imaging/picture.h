// The program's picture library: BMP, GIF, JPEG and WMF files turned into
// RGBA pixels at the size they are shown at. The show and the settings
// dialog's preview both load through it, so both see the same picture.
//
// Everything here works without a display and may run on any thread: it
// knows no window, renderer, texture or widget. A file that cannot be read
// as a picture (missing, not a regular file, truncated, not a picture, too
// large, a WMF that kills its decoder) yields nullopt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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
  // (nullopt) instead of finishing: nobody waits for a picture no longer
  // wanted.
  const std::atomic<bool>* cancelled = nullptr;
};

// Decodes `path` at the size `fit` gives for its upright size. The kind is
// told by the file's first bytes, whatever its name says; the size is read
// from the header before anything is allocated for the pixels.
std::optional<Picture> LoadPicture(const std::string& path, const Fit& fit, const LoadOptions& options = {});
inline std::optional<Picture> LoadScaledPicture(const std::string& path, double targetHeight) {
  return LoadPicture(path, Fit::ToHeight(targetHeight));
}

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
