// Decoding the show's next pictures ahead of time, on a worker thread, so
// that neither a picture change nor a slow file ever holds the frame loop.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "imaging/picture.h"

namespace saver {

// Request and TryTake are called from one thread (the show's user interface
// thread); the loader runs on the worker, one picture at a time, in the
// order of the requests.
class PicturePrefetcher {
 public:
  // Decodes one picture; a decode that can gives up once `cancelled` turns
  // true.
  using Loader = std::function<imaging::LoadResult(const std::string& path, double targetHeight,
                                                   const std::atomic<bool>& cancelled)>;
  // The picture library at the show's height.
  static imaging::LoadResult LoadWithLibrary(const std::string& path, double targetHeight,
                                             const std::atomic<bool>& cancelled);

  explicit PicturePrefetcher(Loader loader = LoadWithLibrary);
  // Gives up the decode in progress and waits for the worker a short while
  // only: a decode that cannot give up is left to end with the process.
  ~PicturePrefetcher();
  PicturePrefetcher(const PicturePrefetcher&) = delete;
  PicturePrefetcher& operator=(const PicturePrefetcher&) = delete;

  // Queues path/targetHeight for decoding; a second request for the same
  // picture does nothing.
  void Request(const std::string& path, double targetHeight);

  // A decode that has ended: the picture, or nullopt inside and the reason
  // when the file could not be read, and how long the decode took.
  struct Decoded {
    std::optional<imaging::Picture> picture;
    imaging::LoadFailure failure = imaging::LoadFailure::kNone;
    std::chrono::steady_clock::duration took{};
  };
  // The picture for path/targetHeight once it is decoded, handed out once;
  // nullopt while it is queued or decoding. A picture never requested is
  // requested now. Never waits and never decodes on the calling thread, but
  // where no worker thread could start: then it decodes the picture there.
  std::optional<Decoded> TryTake(const std::string& path, double targetHeight);

  // Waits at most `bound` until the worker has answered every request but
  // those whose decode `held` says is kept back on purpose (and any queued
  // behind one); false when the bound passed first. For a show run on a
  // clock of its own, which must not move on while a decode it asked for is
  // still running on the real one.
  bool WaitForAnswers(std::chrono::milliseconds bound,
                      const std::function<bool(const std::string& path)>& held = nullptr);

 private:
  struct Shared;
  static void Work(std::shared_ptr<Shared> shared);

  // Shared with the worker, which may outlive this object.
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

// How many pictures to keep decoding ahead of the one on screen: one, or two
// when the last decode took longer than the glide (in seconds) it had to be
// ready in.
int PicturesAhead(std::chrono::steady_clock::duration lastDecode, double glideSeconds);

}  // namespace saver
