// What the library kinds' decoders share (library_decoders_linux.cpp and the
// four files beside it, one for each library): where the bytes come from,
// the rows reduced while they come, and the picture turned upright at the
// end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/colour_profile.h"
#include "imaging/exif_orientation.h"
#include "imaging/file_bytes.h"
#include "imaging/library_decoders.h"

namespace imaging::library {

// Nothing we show comes from a bigger file.
constexpr uint64_t kMaxFileBytes = 512ULL * 1024 * 1024;

inline bool Cancelled(const std::atomic<bool>* cancelled) {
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
inline int ReductionFor(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight) {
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

inline void Unpremultiply(uint8_t* rgba, size_t pixels) {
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
inline std::optional<Needed> NeededSize(int64_t width, int64_t height, int orientation, const Fit* fit) {
  if (fit == nullptr) return Needed{};
  const bool turned = orientation >= 5;
  const auto size = FitSize(double(turned ? height : width), double(turned ? width : height), *fit);
  if (!size) return std::nullopt;
  return turned ? Needed{size->pixelHeight, size->pixelWidth} : Needed{size->pixelWidth, size->pixelHeight};
}

inline Loaded<LibraryPicture> Upright(Stored stored) {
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

// Each kind, from its own file. PNG and TIFF read from a source as the
// library asks; WebP and HEIF files are small for their size and come whole.
Loaded<LibraryPicture> DecodePng(Source& source, const Fit* fit, const std::atomic<bool>* cancelled);
Loaded<LibraryPicture> DecodeTiff(Source& source, const Fit* fit, const std::atomic<bool>* cancelled);
Loaded<LibraryPicture> DecodeWebp(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled);
Loaded<LibraryPicture> DecodeHeif(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled);

}  // namespace imaging::library
