// The preview's picture, decoded off the user-interface thread: a slow
// metafile or a large photo never holds the dialog. A newer request wins:
// the decode of an older one is given up and its result dropped, so the
// preview always ends on the line chosen last. Where no thread can start (a
// process limit reached), each request is decoded at once on the caller's
// thread instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "dialog/surface.h"
#include "imaging/picture.h"

namespace dialog {

// The longer side of the preview box.
inline constexpr double kPreviewSide = 100;

// Pic_F, the preview's loading surface: the picture's own size, which the
// size label shows, and its pixels at the preview box's size. It starts as an
// empty black surface of 45 x 41 and keeps what it holds when a picture
// cannot be read.
struct LoadingSurface {
  int width = 45;
  int height = 41;
  Surface pixels{45, 41, 0x000000};
  // Takes a decoded picture; its transparent parts stand on black.
  void Hold(const imaging::Picture& picture);
};

class PreviewLoader {
 public:
  // Decodes one picture; gives up early once `cancelled` turns true.
  using Decode = std::function<std::optional<imaging::Picture>(const std::string& path,
                                                               const std::atomic<bool>& cancelled)>;
  // The picture library at the preview box's size.
  static std::optional<imaging::Picture> DecodeForPreview(const std::string& path, const std::atomic<bool>& cancelled);

  explicit PreviewLoader(Decode decode = DecodeForPreview);
  ~PreviewLoader();  // gives up the decode in progress and joins the worker
  PreviewLoader(const PreviewLoader&) = delete;
  PreviewLoader& operator=(const PreviewLoader&) = delete;

  // Decodes `path` on the worker, in place of any older request (without a
  // worker: here and now).
  void Request(const std::string& path);
  // Gives up every request made so far: no outcome of one is given any more.
  void Cancel();

  // The outcome of the newest request once its decode has ended: the picture,
  // or nullopt inside when it could not be read. Empty while it is still
  // decoding or when it was already taken.
  struct Outcome {
    std::string path;
    std::optional<imaging::Picture> picture;
  };
  std::optional<Outcome> Take();
  // True from a request until its outcome is taken.
  bool Pending() const;

 private:
  void Work();
  std::optional<imaging::Picture> DecodeGuarded(const std::string& path);

  Decode decode_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t requested_ = 0;  // the number of the newest request
  uint64_t started_ = 0;    // the request the worker decodes or decoded last
  std::string path_;
  std::optional<Outcome> done_;
  uint64_t doneFor_ = 0;
  bool taken_ = true;
  bool stopping_ = false;
  std::atomic<bool> cancelled_{false};
  bool noWorker_ = false;
  std::thread worker_;
};

}  // namespace dialog
