// One worker thread decodes the requested pictures in order. A job stays in
// the list from its request until it is taken, so TryTake finds it queued,
// decoding or done. Where no thread can start (a process limit reached),
// TryTake decodes the picture asked for itself: the show is slower at each
// picture change, but it runs.
#include "saver/picture_prefetcher.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>

#include "toolkit/thread_start.h"

namespace saver {

using Clock = std::chrono::steady_clock;

struct PicturePrefetcher::Shared {
  enum class State { kQueued, kDecoding, kDone };
  struct Job {
    std::string path;
    double targetHeight;
    State state = State::kQueued;
    Decoded decoded;
  };
  explicit Shared(Loader l) : loader(std::move(l)) {}

  std::list<Job>::iterator Find(const std::string& path, double targetHeight) {
    for (auto job = jobs.begin(); job != jobs.end(); ++job)
      if (job->path == path && job->targetHeight == targetHeight) return job;
    return jobs.end();
  }

  Loader loader;
  std::mutex mutex;
  std::condition_variable changed;
  std::list<Job> jobs;
  bool stopping = false;
  bool workerEnded = false;
  bool noWorker = false;  // no thread could start: the caller decodes
  std::atomic<bool> cancelled{false};
};

imaging::LoadResult PicturePrefetcher::LoadWithLibrary(const std::string& path, double targetHeight,
                                                       const std::atomic<bool>& cancelled) {
  imaging::LoadOptions options;
  options.cancelled = &cancelled;
  return imaging::LoadPicture(path, imaging::Fit::ToHeight(targetHeight), options);
}

namespace {

// Decodes one queued job, by the worker or by the caller, with the lock given
// up meanwhile; the lock is held on entry and on return.
template <typename JobIterator>
void Decode(PicturePrefetcher::Loader& loader, std::unique_lock<std::mutex>& lock, JobIterator job,
            const std::atomic<bool>& cancelled) {
  using State = decltype(job->state);
  job->state = State::kDecoding;
  const std::string path = job->path;
  const double targetHeight = job->targetHeight;
  lock.unlock();
  PicturePrefetcher::Decoded decoded;
  const auto started = Clock::now();
  try {
    auto loaded = loader(path, targetHeight, cancelled);
    decoded.picture = std::move(loaded.value);
    decoded.failure = loaded.failure;
  } catch (const std::exception&) {
    // Out of memory on one picture: that picture is skipped, the show goes on.
    decoded.failure = imaging::LoadFailure::kTooLarge;
  }
  decoded.took = Clock::now() - started;
  lock.lock();
  // Only TryTake removes a job, and only once it is done.
  job->decoded.took = decoded.took;
  job->decoded.picture.swap(decoded.picture);
  job->decoded.failure = decoded.failure;
  job->state = State::kDone;
}

}  // namespace

PicturePrefetcher::PicturePrefetcher(Loader loader) : shared_(std::make_shared<Shared>(std::move(loader))) {
  if (!toolkit::TryStartThread(worker_, [shared = shared_] { Work(shared); })) shared_->noWorker = true;
}

PicturePrefetcher::~PicturePrefetcher() {
  if (shared_->noWorker) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->cancelled = true;
  shared_->changed.notify_all();
  // A JPEG or WMF decode gives up within milliseconds; the show's end does
  // not wait longer than this for one that cannot.
  const bool ended = shared_->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return shared_->workerEnded; });
  lock.unlock();
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

void PicturePrefetcher::Request(const std::string& path, double targetHeight) {
  {
    std::lock_guard lock(shared_->mutex);
    auto& jobs = shared_->jobs;
    if (shared_->Find(path, targetHeight) != jobs.end()) return;
    // Finished pictures nobody took are dropped before they pile up: the
    // show only ever looks a picture or two ahead.
    constexpr size_t kKeptPictures = 2;
    size_t done = 0;
    for (auto job = jobs.rbegin(); job != jobs.rend();) {
      if (job->state == Shared::State::kDone && ++done > kKeptPictures)
        job = std::make_reverse_iterator(jobs.erase(std::next(job).base()));
      else
        ++job;
    }
    jobs.push_back(Shared::Job{path, targetHeight, Shared::State::kQueued, {}});
  }
  shared_->changed.notify_all();
}

std::optional<PicturePrefetcher::Decoded> PicturePrefetcher::TryTake(const std::string& path, double targetHeight) {
  std::unique_lock lock(shared_->mutex);
  auto job = shared_->Find(path, targetHeight);
  if (job == shared_->jobs.end()) {
    lock.unlock();
    Request(path, targetHeight);
    if (!shared_->noWorker) return std::nullopt;
    lock.lock();
    job = shared_->Find(path, targetHeight);
  }
  if (job->state == Shared::State::kQueued && shared_->noWorker) {
    Decode(shared_->loader, lock, job, shared_->cancelled);
  }
  if (job->state != Shared::State::kDone) return std::nullopt;
  std::optional<Decoded> taken(std::in_place);
  taken->took = job->decoded.took;
  taken->picture.swap(job->decoded.picture);
  taken->failure = job->decoded.failure;
  shared_->jobs.erase(job);
  return taken;
}

bool PicturePrefetcher::WaitForAnswers(std::chrono::milliseconds bound,
                                       const std::function<bool(const std::string& path)>& held) {
  if (shared_->noWorker) return true;  // TryTake decodes on the caller's thread
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, bound, [&] {
    bool heldBack = false;
    bool queued = false;
    for (const auto& job : shared_->jobs) {
      if (job.state == Shared::State::kQueued) queued = true;
      if (job.state != Shared::State::kDecoding) continue;
      if (!held || !held(job.path)) return false;
      heldBack = true;
    }
    return !queued || heldBack;
  });
}

void PicturePrefetcher::Work(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    auto job = shared->jobs.begin();
    shared->changed.wait(lock, [&] {
      if (shared->stopping) return true;
      for (job = shared->jobs.begin(); job != shared->jobs.end() && job->state != Shared::State::kQueued; ++job) {
      }
      return job != shared->jobs.end();
    });
    if (shared->stopping) break;
    // Begun: a caller waiting for answers may count it as under way.
    job->state = Shared::State::kDecoding;
    shared->changed.notify_all();
    Decode(shared->loader, lock, job, shared->cancelled);
    shared->changed.notify_all();
  }
  shared->workerEnded = true;
  shared->changed.notify_all();
}

int PicturesAhead(Clock::duration lastDecode, double glideSeconds) {
  return std::chrono::duration<double>(lastDecode).count() > glideSeconds ? 2 : 1;
}

}  // namespace saver
