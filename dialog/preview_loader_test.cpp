#include "dialog/preview_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/thread_start.h"

namespace dialog {
namespace {

using namespace std::chrono_literals;

// A decoder that holds "slow" paths until they are cancelled, notes what it
// was asked for, and gives every other path a 1 x 1 picture.
struct SlowDecoder {
  std::mutex mutex;
  std::vector<std::string> started;
  std::vector<std::string> gaveUp;
  std::vector<std::string> finished;
  // Waits (with a bound) until the worker has started a decode.
  void WaitForAStart() {
    WaitFor([&] { return !started.empty(); });
  }
  // Waits (with a bound) until `holds` holds of the lists, asked under the lock.
  template <typename Condition>
  bool WaitFor(Condition holds) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mutex);
        if (holds()) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  static bool Has(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
  PreviewLoader::Decode Decode() {
    return [this](const std::string& path, const std::atomic<bool>& cancelled) -> std::optional<imaging::Picture> {
      {
        std::lock_guard lock(mutex);
        started.push_back(path);
      }
      if (path.find("slow") != std::string::npos) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!cancelled && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        std::lock_guard lock(mutex);
        gaveUp.push_back(path);
        return std::nullopt;
      }
      std::lock_guard lock(mutex);
      finished.push_back(path);
      return imaging::Picture{{1, 1, {1, 2, 3, 255}}, 1, 1, int(path.size()), 1};
    };
  }
};

// Polls as the dialog's timer does, with a bound.
std::optional<PreviewLoader::Outcome> WaitForOutcome(PreviewLoader& loader) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    if (auto outcome = loader.Take()) return outcome;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(PreviewLoader, ANewerRequestWinsAndTheOlderDecodeIsGivenUp) {
  SlowDecoder decoder;
  PreviewLoader loader(decoder.Decode());
  const auto asked = std::chrono::steady_clock::now();
  loader.Request("slow.wmf");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms) << "the request does not wait for the decode";
  EXPECT_TRUE(loader.Pending());
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(loader.Take()) << "still decoding";
  loader.Request("quick.bmp");
  const auto outcome = WaitForOutcome(loader);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->path, "quick.bmp");
  ASSERT_TRUE(outcome->picture);
  EXPECT_EQ(outcome->picture->naturalWidth, 9);
  EXPECT_FALSE(loader.Pending());
  EXPECT_FALSE(loader.Take()) << "handed out once";
  std::lock_guard lock(decoder.mutex);
  EXPECT_EQ(decoder.gaveUp, std::vector<std::string>{"slow.wmf"});
}

TEST(PreviewLoader, AResultOvertakenByANewerRequestIsDropped) {
  SlowDecoder decoder;
  PreviewLoader loader(decoder.Decode());
  loader.Request("first.bmp");
  // Finished but not yet taken when the user clicks another line: the
  // first picture must not be shown for the second line.
  ASSERT_TRUE(decoder.WaitFor([&] { return SlowDecoder::Has(decoder.finished, "first.bmp"); }));
  loader.Request("second-one.bmp");
  const auto outcome = WaitForOutcome(loader);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->path, "second-one.bmp");
}

TEST(PreviewLoader, ClosingWhileAMetafileHangsDoesNotWaitForIt) {
  SlowDecoder decoder;
  const auto started = std::chrono::steady_clock::now();
  {
    PreviewLoader loader(decoder.Decode());
    loader.Request("slow.wmf");
    ASSERT_TRUE(decoder.WaitFor([&] { return SlowDecoder::Has(decoder.started, "slow.wmf"); }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A folder without pictures chosen while a decode runs: nothing of the
// requests before is handed out, finished or not, and a later request is
// served as ever. Without a worker too.
TEST(PreviewLoader, CancelGivesUpEveryRequestMadeSoFar) {
  for (const bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "worker" : "no thread");
    std::optional<toolkit::testing::RefuseThreadStarts> noThreads;
    if (!worker) noThreads.emplace();
    SlowDecoder decoder;
    PreviewLoader loader(decoder.Decode());
    loader.Request("done.bmp");
    if (worker) {
      // Finished, not yet taken; then a decode that runs when the cancel comes.
      ASSERT_TRUE(decoder.WaitFor([&] { return SlowDecoder::Has(decoder.finished, "done.bmp"); }));
      loader.Request("slow.wmf");
      ASSERT_TRUE(decoder.WaitFor([&] { return SlowDecoder::Has(decoder.started, "slow.wmf"); }));
    }
    loader.Cancel();
    EXPECT_FALSE(loader.Pending());
    if (worker) {
      EXPECT_TRUE(decoder.WaitFor([&] { return !decoder.gaveUp.empty(); })) << "the running decode is given up";
      std::lock_guard lock(decoder.mutex);
      EXPECT_EQ(decoder.gaveUp, std::vector<std::string>{"slow.wmf"});
    }
    // Nothing comes out a while later either.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(loader.Take());
    loader.Request("after.bmp");
    const auto outcome = WaitForOutcome(loader);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->path, "after.bmp");
  }
}

// Under a process limit no thread starts: std::thread threw and the dialog
// aborted. Each request is decoded at once on the caller's thread instead.
TEST(PreviewLoader, WithoutAThreadEachRequestIsDecodedByTheCaller) {
  toolkit::testing::RefuseThreadStarts noThreads;
  std::vector<std::thread::id> threads;
  PreviewLoader loader([&](const std::string& path, const std::atomic<bool>&) -> std::optional<imaging::Picture> {
    threads.push_back(std::this_thread::get_id());
    if (path == "broken.jpg") return std::nullopt;
    return imaging::Picture{{1, 1, {1, 2, 3, 255}}, 1, 1, int(path.size()), 1};
  });
  loader.Request("first.bmp");
  EXPECT_TRUE(loader.Pending());
  loader.Request("second-one.bmp");
  const auto outcome = loader.Take();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->path, "second-one.bmp");
  ASSERT_TRUE(outcome->picture);
  EXPECT_EQ(outcome->picture->naturalWidth, 14);
  EXPECT_FALSE(loader.Pending());
  EXPECT_FALSE(loader.Take()) << "handed out once";
  loader.Request("broken.jpg");
  const auto broken = loader.Take();
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->picture);
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

// The loading surface takes the picture's own size for the label and its
// pixels on black.
TEST(LoadingSurface, StartsBlackAndHoldsTheUprightSizeAndPixelsOnBlack) {
  LoadingSurface surface;
  EXPECT_EQ(surface.width, 45);
  EXPECT_EQ(surface.height, 41);
  EXPECT_EQ(surface.pixels.At(20, 20), 0x000000u);
  imaging::Picture picture{{2, 1, {255, 0, 0, 255, 200, 100, 50, 0}}, 2, 1, 640, 320};
  surface.Hold(picture);
  EXPECT_EQ(surface.width, 640);
  EXPECT_EQ(surface.height, 320);
  EXPECT_EQ(surface.pixels.Width(), 2);
  EXPECT_EQ(surface.pixels.At(0, 0), 0xFF0000u);
  EXPECT_EQ(surface.pixels.At(1, 0), 0x000000u);
}

}  // namespace
}  // namespace dialog
