#include "dialog/preview_loader.h"

#include <exception>

#include "toolkit/thread_start.h"

namespace dialog {

void LoadingSurface::Hold(const imaging::Picture& picture) {
  const imaging::Pixels& source = picture.pixels;
  width = picture.naturalWidth;
  height = picture.naturalHeight;
  pixels.Reset(source.width, source.height, 0x000000);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* p = &source.rgba[(size_t(y) * size_t(source.width) + size_t(x)) * 4];
      const uint32_t a = p[3];
      pixels.Set(x, y, (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | p[2] * a / 255);
    }
  }
}

std::optional<imaging::Picture> PreviewLoader::DecodeForPreview(const std::string& path,
                                                                const std::atomic<bool>& cancelled) {
  imaging::LoadOptions options;
  options.cancelled = &cancelled;
  return imaging::LoadPicture(path, imaging::Fit::IntoSquare(kPreviewSide), options).value;
}

PreviewLoader::PreviewLoader(Decode decode) : decode_(std::move(decode)) {
  noWorker_ = !toolkit::TryStartThread(worker_, [this] { Work(); });
}

PreviewLoader::~PreviewLoader() {
  if (noWorker_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void PreviewLoader::Request(const std::string& path) {
  if (noWorker_) {
    std::optional<imaging::Picture> picture = DecodeGuarded(path);
    std::lock_guard lock(mutex_);
    ++requested_;
    done_ = Outcome{path, std::move(picture)};
    doneFor_ = requested_;
    taken_ = false;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    ++requested_;
    path_ = path;
    taken_ = false;
    // The decode in progress is for an older line: nobody wants it now.
    cancelled_ = true;
  }
  wake_.notify_all();
}

void PreviewLoader::Cancel() {
  std::lock_guard lock(mutex_);
  // The worker has nothing new to start; what it decodes now is dropped,
  // as it is for a newer request.
  ++requested_;
  started_ = requested_;
  path_.clear();
  taken_ = true;
  cancelled_ = true;
}

std::optional<PreviewLoader::Outcome> PreviewLoader::Take() {
  std::lock_guard lock(mutex_);
  if (taken_ || !done_ || doneFor_ != requested_) return std::nullopt;
  taken_ = true;
  std::optional<Outcome> outcome;
  outcome.swap(done_);
  return outcome;
}

bool PreviewLoader::Pending() const {
  std::lock_guard lock(mutex_);
  return !taken_;
}

std::optional<imaging::Picture> PreviewLoader::DecodeGuarded(const std::string& path) {
  try {
    return decode_(path, cancelled_);
  } catch (const std::exception&) {
    // Out of memory on one picture: it previews as one that cannot be read.
    return std::nullopt;
  }
}

void PreviewLoader::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || started_ != requested_; });
    if (stopping_) return;
    started_ = requested_;
    const uint64_t number = started_;
    const std::string path = path_;
    cancelled_ = false;
    lock.unlock();
    std::optional<imaging::Picture> picture = DecodeGuarded(path);
    lock.lock();
    // A newer request came while this one decoded: its outcome is dropped
    // and the loop starts on the newer one.
    if (number != requested_) continue;
    done_ = Outcome{path, std::move(picture)};
    doneFor_ = number;
  }
}

}  // namespace dialog
