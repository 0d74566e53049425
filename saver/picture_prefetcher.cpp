// One worker thread decodes the requested pictures in order. A job stays in
// the list from its request until it is taken, so Take can find it queued,
// decoding or done; a queued job that is taken before the worker reaches it
// is decoded by the caller at once rather than waiting behind others.
#include "saver/picture_prefetcher.h"

#include <exception>

namespace saver {

PicturePrefetcher::PicturePrefetcher()
    : PicturePrefetcher([this](const std::string& path, double targetHeight) {
        imaging::LoadOptions options;
        options.cancelled = &cancelled_;
        return imaging::LoadPicture(path, imaging::Fit::ToHeight(targetHeight), options);
      }) {}

PicturePrefetcher::PicturePrefetcher(Loader loader) : loader_(std::move(loader)), worker_([this] { Work(); }) {}

PicturePrefetcher::~PicturePrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cancelled_ = true;
  changed_.notify_all();
  worker_.join();
}

std::list<PicturePrefetcher::Job>::iterator PicturePrefetcher::Find(const std::string& path, double targetHeight) {
  for (auto job = jobs_.begin(); job != jobs_.end(); ++job)
    if (job->path == path && job->targetHeight == targetHeight) return job;
  return jobs_.end();
}

void PicturePrefetcher::Request(const std::string& path, double targetHeight) {
  {
    std::lock_guard lock(mutex_);
    if (Find(path, targetHeight) != jobs_.end()) return;
    // Finished pictures nobody took are dropped before they pile up: the
    // show only ever looks one picture ahead.
    constexpr size_t kKeptPictures = 2;
    size_t done = 0;
    for (auto job = jobs_.rbegin(); job != jobs_.rend();) {
      if (job->state == State::Done && ++done > kKeptPictures)
        job = std::make_reverse_iterator(jobs_.erase(std::next(job).base()));
      else
        ++job;
    }
    jobs_.push_back(Job{path, targetHeight, State::Queued, std::nullopt});
  }
  changed_.notify_all();
}

std::optional<imaging::Picture> PicturePrefetcher::Take(const std::string& path, double targetHeight) {
  std::unique_lock lock(mutex_);
  auto job = Find(path, targetHeight);
  if (job == jobs_.end() || job->state == State::Queued) {
    if (job != jobs_.end()) jobs_.erase(job);
    lock.unlock();
    return loader_(path, targetHeight);
  }
  changed_.wait(lock, [&] { return job->state == State::Done; });
  std::optional<imaging::Picture> result;
  result.swap(job->result);
  jobs_.erase(job);
  return result;
}

void PicturePrefetcher::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto job = jobs_.begin();
    changed_.wait(lock, [&] {
      if (stopping_) return true;
      for (job = jobs_.begin(); job != jobs_.end() && job->state != State::Queued; ++job) {
      }
      return job != jobs_.end();
    });
    if (stopping_) return;
    job->state = State::Decoding;
    const std::string path = job->path;
    const double targetHeight = job->targetHeight;
    lock.unlock();
    std::optional<imaging::Picture> result;
    try {
      result = loader_(path, targetHeight);
    } catch (const std::exception&) {
      // Out of memory on one picture: that picture is skipped, the show goes on.
    }
    lock.lock();
    // Only Take removes a job that is decoding, and it waits for Done first.
    job->result = std::move(result);
    job->state = State::Done;
    changed_.notify_all();
  }
}

}  // namespace saver
