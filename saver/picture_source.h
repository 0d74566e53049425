// Picture decoding for the show: BMP, GIF, JPEG and WMF files turned into
// RGBA pixels at the size the screen shows them.
//
// Everything here works without a display and may run on any thread: it
// touches no window, renderer or texture. A file that cannot be read as a
// picture (missing, truncated, not a picture, too large, a WMF that kills
// its decoder) yields nullopt, so the show can skip it and go on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace saver {

// R,G,B,A bytes, rows top-down, no padding between rows.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct ScaledPicture {
  Pixels pixels;
  float shownWidth = 0;
  float shownHeight = 0;
};

// Pictures larger than this on a side, or in area, are never decoded whole:
// a JPEG is decoded at a reduced size that fits, any other kind is skipped.
// A header is cheap to forge, and decoders allocate whatever it claims.
inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPictureArea = 100'000'000;

// How a WMF is decoded: libwmf crashes on some real files, so it runs in a
// short-lived child process (this program started again with
// kWmfChildSwitch) that hands the pixels back through a pipe.
struct WmfDecodeOptions {
  std::string executable = "/proc/self/exe";
  std::chrono::milliseconds timeLimit{5000};
};

struct PictureLoadOptions {
  WmfDecodeOptions wmf;
  // When set and it becomes true, a JPEG or WMF decode in progress gives up
  // (nullopt) instead of finishing: the show's end does not wait for it.
  const std::atomic<bool>* cancelled = nullptr;
};

// Decodes `path` scaled to targetHeight keeping its proportions:
// shownHeight = targetHeight, shownWidth = w0 * targetHeight / h0, pixels
// sized to the shown size rounded to nearest (halves to even). nullopt when
// the file cannot be read as a picture. JPEG EXIF orientation is applied
// (w0 and h0 are the upright picture's size).
std::optional<ScaledPicture> LoadScaledPicture(const std::string& path, double targetHeight);
std::optional<ScaledPicture> LoadScaledPictureWith(const std::string& path, double targetHeight,
                                                   const PictureLoadOptions& options);

// The shown size of a w0 x h0 picture at targetHeight and its pixel size
// (rounded to nearest, halves to even, at least 1). nullopt when a size is
// not positive or the pixels would exceed the limits above.
struct ShownSize {
  float shownWidth;
  float shownHeight;
  int pixelWidth;
  int pixelHeight;
};
std::optional<ShownSize> ScaleToHeight(double w0, double h0, double targetHeight);

// The first frame of a GIF on its logical screen, by a reader of our own
// that never reads outside [data, data + size). Transparent pixels and
// those outside the frame have alpha 0. nullopt when the data is broken,
// ends before the frame does, or the screen exceeds the limits above.
std::optional<Pixels> DecodeGif(const uint8_t* data, size_t size);

// Frees what the decoders keep for the calling thread (SDL's error text and
// thread-local storage); a thread that decoded calls it before it ends.
void ReleaseDecoderThreadState();

// Resamples to width x height: an area average where the picture shrinks
// (every source pixel counts, so fine detail does not flicker into
// stripes), bilinear where it grows. Colours are weighed by alpha (premultiplied
// while filtering).
Pixels ResizePixels(const Pixels& source, int width, int height);

// Decodes ahead of time on a worker thread so the frame at a picture change
// is on time. Request and Take are called from one thread (the show's user
// interface thread); the loader runs on the worker, one picture at a time.
class PicturePrefetcher {
 public:
  using Loader = std::function<std::optional<ScaledPicture>(const std::string&, double)>;

  // With LoadScaledPicture as the loader; destruction gives up a JPEG or
  // WMF decode in progress rather than wait for it.
  PicturePrefetcher();
  explicit PicturePrefetcher(Loader loader);
  ~PicturePrefetcher();  // joins the worker (after the decode in progress)
  PicturePrefetcher(const PicturePrefetcher&) = delete;
  PicturePrefetcher& operator=(const PicturePrefetcher&) = delete;

  // Queues path/targetHeight for decoding; a second request for the same
  // picture does nothing.
  void Request(const std::string& path, double targetHeight);
  // The picture for path/targetHeight: the prefetched one (waiting if still
  // decoding), or decoded now on the calling thread when it was never
  // requested. A requested picture is handed out once.
  std::optional<ScaledPicture> Take(const std::string& path, double targetHeight);

 private:
  enum class State { Queued, Decoding, Done };
  struct Job {
    std::string path;
    double targetHeight;
    State state = State::Queued;
    std::optional<ScaledPicture> result;
  };

  void Work();
  std::list<Job>::iterator Find(const std::string& path, double targetHeight);

  Loader loader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Job> jobs_;
  bool stopping_ = false;
  std::atomic<bool> cancelled_{false};
  std::thread worker_;
};

// The hidden child mode for WMF decoding: arguments are {kWmfChildSwitch,
// path, target height}; the pixels go to file descriptor 3.
inline constexpr char kWmfChildSwitch[] = "--decode-wmf-child";
int WmfChildMain(const std::vector<std::string>& arguments);

}  // namespace saver
