// Decoding the show's next pictures ahead of time, on a worker thread, so
// the frame at a picture change is on time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "imaging/picture.h"

namespace saver {

// Request and Take are called from one thread (the show's user interface
// thread); the loader runs on the worker, one picture at a time.
class PicturePrefetcher {
 public:
  using Loader = std::function<std::optional<imaging::Picture>(const std::string&, double)>;

  // With the picture library as the loader; destruction gives up a JPEG or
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
  std::optional<imaging::Picture> Take(const std::string& path, double targetHeight);

 private:
  enum class State { Queued, Decoding, Done };
  struct Job {
    std::string path;
    double targetHeight;
    State state = State::Queued;
    std::optional<imaging::Picture> result;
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

}  // namespace saver
