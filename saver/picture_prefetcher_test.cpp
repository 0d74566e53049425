#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "imaging/testing/picture_writers.h"
#include "saver/picture_prefetcher.h"
#include "toolkit/testing/temp_folder.h"

namespace saver {
namespace {

namespace testing = imaging::testing;
using imaging::LoadScaledPicture;

using testing::ColourAt;

// The real loader, noting which thread decoded what; a gate can hold a
// decode until the test opens it.
class RecordingLoader {
 public:
  std::optional<imaging::Picture> operator()(const std::string& path, double height) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({path, std::this_thread::get_id()});
    }
    started_.fetch_add(1);
    if (gated_) gate_.wait();
    return LoadScaledPicture(path, height);
  }
  void Gate() { gated_ = true; }
  void Open() { opened_.set_value(); }
  void WaitUntilStarted(int count) {
    while (started_.load() < count) std::this_thread::yield();
  }
  std::vector<std::pair<std::string, std::thread::id>> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::thread::id>> calls_;
  std::atomic<int> started_{0};
  std::atomic<bool> gated_{false};
  std::promise<void> opened_;
  std::shared_future<void> gate_ = opened_.get_future().share();
};

class PrefetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    red_ = folder_ / "red.bmp";
    blue_ = folder_ / "blue.jpg";
    ASSERT_TRUE(testing::WriteBmp(red_, testing::SolidPixels(80, 40, 0xFF0000)));
    ASSERT_TRUE(testing::WriteJpeg(blue_, testing::SolidPixels(60, 60, 0x0000FF)));
  }
  PicturePrefetcher::Loader Loader() {
    return [this](const std::string& path, double height) { return loader_(path, height); };
  }

  toolkit::testing::TempFolder folder_;
  std::string red_, blue_;
  RecordingLoader loader_;
};

TEST_F(PrefetcherTest, RequestedPicturesAreDecodedOnTheWorkerOnce) {
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(red_, 20);
  prefetcher.Request(red_, 20);
  prefetcher.Request(blue_, 30);
  loader_.WaitUntilStarted(2);
  const auto red = prefetcher.Take(red_, 20);
  const auto blue = prefetcher.Take(blue_, 30);
  ASSERT_TRUE(red && blue);
  EXPECT_EQ(red->pixels.width, 40);
  EXPECT_EQ(ColourAt(red->pixels, 5, 5), 0xFF0000u);
  EXPECT_EQ(blue->pixels.width, 30);
  const auto calls = loader_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& [path, thread] : calls) EXPECT_NE(thread, std::this_thread::get_id()) << path;
}

TEST_F(PrefetcherTest, UnrequestedOrOtherSizedPicturesAreDecodedNow) {
  PicturePrefetcher prefetcher(Loader());
  const auto red = prefetcher.Take(red_, 20);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixels.height, 20);
  ASSERT_EQ(loader_.Calls().size(), 1u);
  EXPECT_EQ(loader_.Calls()[0].second, std::this_thread::get_id());

  // The screen changed size between request and take: not the prefetched one.
  prefetcher.Request(blue_, 30);
  const auto blue = prefetcher.Take(blue_, 45);
  ASSERT_TRUE(blue);
  EXPECT_EQ(blue->pixels.height, 45);
  EXPECT_FALSE(prefetcher.Take(folder_ / "missing.gif", 20));
}

TEST_F(PrefetcherTest, TakeWaitsForTheDecodeInProgress) {
  loader_.Gate();
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(red_, 20);
  loader_.WaitUntilStarted(1);
  auto taken = std::async(std::launch::async, [&] { return prefetcher.Take(red_, 20); });
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  loader_.Open();
  const auto red = taken.get();
  ASSERT_TRUE(red);
  EXPECT_EQ(red->pixels.width, 40);
  EXPECT_EQ(loader_.Calls().size(), 1u) << "not decoded a second time";
}

TEST_F(PrefetcherTest, AFailedPrefetchIsNothingAndTheNextStillComes) {
  const std::string broken = folder_ / "broken.jpg";
  ASSERT_TRUE(testing::WriteBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}));
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(broken, 20);
  prefetcher.Request(red_, 20);
  EXPECT_FALSE(prefetcher.Take(broken, 20));
  EXPECT_TRUE(prefetcher.Take(red_, 20));
}

TEST_F(PrefetcherTest, DestroyedWhileDecodingItFinishesThatOneAndStops) {
  loader_.Gate();
  std::thread opener;
  {
    PicturePrefetcher prefetcher(Loader());
    prefetcher.Request(red_, 20);
    prefetcher.Request(blue_, 20);
    loader_.WaitUntilStarted(1);
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the destructor has begun by then
      loader_.Open();
    });
  }  // joins: the red decode ends, the queued blue one never starts
  opener.join();
  EXPECT_EQ(loader_.Calls().size(), 1u);
}

TEST_F(PrefetcherTest, DestructionGivesUpAHangingMetafile) {
  const std::string drawing = folder_ / "drawing.wmf";
  testing::WmfDrawing wmf(100, 100);
  wmf.Rectangle(0, 0, 100, 100, 0x00FF00);
  ASSERT_TRUE(wmf.Write(drawing));
  ::setenv("PELMORA_WMF_CHILD_FAULT", "hang", 1);
  const auto started = std::chrono::steady_clock::now();
  {
    PicturePrefetcher prefetcher;
    prefetcher.Request(drawing, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child is running by then
  }
  ::unsetenv("PELMORA_WMF_CHILD_FAULT");
  // Not the five seconds the child would be given otherwise.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(PrefetcherTest, DestroyedWithALargeRealDecodeRunning) {
  const std::string large = folder_ / "large.jpg";
  ASSERT_TRUE(testing::WriteJpeg(large, testing::StripedPixels(3000, 2000, {0x204060, 0xC0A080}, 7)));
  PicturePrefetcher prefetcher;
  prefetcher.Request(large, 1500);
  prefetcher.Request(red_, 1500);
}

}  // namespace
}  // namespace saver
