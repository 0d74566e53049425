#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"
#include "saver/picture_prefetcher.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/thread_start.h"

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
    return (*this)(path, height, std::atomic<bool>{false});
  }
  std::optional<imaging::Picture> operator()(const std::string& path, double height, const std::atomic<bool>&) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({path, std::this_thread::get_id()});
    }
    // Raised after the call is recorded and before the gate, so once WaitUntilStarted returns, the
    // call is in the list and a gated decode cannot have finished. The mutex is already released
    // here, so Calls() works while a decode is held.
    started_.fetch_add(1);
    if (gated_) gate_.wait();
    // The cancel flag is not passed on: a decode started here runs to its end even when the
    // prefetcher is being destroyed.
    return LoadScaledPicture(path, height).value;
  }
  // Call this before the prefetcher gets a request, or the first decode may slip past the gate.
  void Gate() { gated_ = true; }
  // Once per test: a second set_value on the same promise throws. The gate stays open, so later
  // decodes pass straight through.
  void Open() { opened_.set_value(); }
  void WaitUntilStarted(int count) {
    while (started_.load() < count) std::this_thread::yield();
  }
  // Returns a copy made under the lock, because the worker may still be adding calls.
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
  // Must be declared after opened_: members are initialised in declaration order, and this one
  // takes its future from the promise.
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
  // The lambda refers to the fixture's loader_, so the calls made on the worker can be read back
  // by the test.
  PicturePrefetcher::Loader Loader() {
    return [this](const std::string& path, double height, const std::atomic<bool>& cancelled) {
      return loader_(path, height, cancelled);
    };
  }
  // Polls as the frame loop does, with a bound.
  static std::optional<PicturePrefetcher::Decoded> Await(PicturePrefetcher& prefetcher, const std::string& path,
                                                         double height) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      // The outer optional is filled for a failed decode too, so a broken file ends the polling at
      // once. The first TryTake also requests a picture nobody has requested yet.
      if (auto decoded = prefetcher.TryTake(path, height)) return decoded;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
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
  const auto red = Await(prefetcher, red_, 20);
  const auto blue = Await(prefetcher, blue_, 30);
  ASSERT_TRUE(red && blue);
  ASSERT_TRUE(red->picture && blue->picture);
  // 80 x 40 shown at height 20 is 80 * 20 / 40 = 40 wide.
  EXPECT_EQ(red->picture->pixels.width, 40);
  EXPECT_EQ(ColourAt(red->picture->pixels, 5, 5), 0xFF0000u);
  EXPECT_EQ(blue->picture->pixels.width, 30);
  EXPECT_FALSE(prefetcher.TryTake(blue_, 30)) << "handed out once, then asked for anew";
  const auto calls = loader_.Calls();
  // At least two, not exactly two: the TryTake above queued blue again, and the worker may already
  // have started on it.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, red_);
  EXPECT_EQ(calls[1].first, blue_);
  for (const auto& [path, thread] : calls) EXPECT_NE(thread, std::this_thread::get_id()) << path;
}

TEST_F(PrefetcherTest, UnrequestedOrOtherSizedPicturesAreRequestedAndNeverDecodedByTheCaller) {
  PicturePrefetcher prefetcher(Loader());
  EXPECT_FALSE(prefetcher.TryTake(red_, 20));
  const auto red = Await(prefetcher, red_, 20);
  ASSERT_TRUE(red && red->picture);
  EXPECT_EQ(red->picture->pixels.height, 20);

  // The screen changed size between request and take: not the prefetched one.
  prefetcher.Request(blue_, 30);
  // Jobs match on path and height together, so the one queued at 30 is passed over and the first
  // poll queues another at 45.
  const auto blue = Await(prefetcher, blue_, 45);
  ASSERT_TRUE(blue && blue->picture);
  EXPECT_EQ(blue->picture->pixels.height, 45);
  for (const auto& [path, thread] : loader_.Calls()) EXPECT_NE(thread, std::this_thread::get_id()) << path;
}

// A show on a clock of its own waits for the worker's answers: every request
// answered, but one the caller keeps back on purpose (and what is queued
// behind it), which it does not wait for.
TEST_F(PrefetcherTest, WaitForAnswersReturnsWhenEveryDecodeHasEndedOrIsHeld) {
  loader_.Gate();
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(red_, 20);
  prefetcher.Request(blue_, 30);
  const auto isRed = [&](const std::string& path) { return path == red_; };
  EXPECT_TRUE(prefetcher.WaitForAnswers(std::chrono::seconds(10), isRed)) << "red is held, blue queued behind it";
  // Not held: red's decode is waited for, and it cannot end while gated.
  EXPECT_FALSE(prefetcher.WaitForAnswers(std::chrono::milliseconds(50)));
  loader_.Open();
  ASSERT_TRUE(prefetcher.WaitForAnswers(std::chrono::seconds(10)));
  // Both answered: taken at once, without a poll.
  EXPECT_TRUE(prefetcher.TryTake(red_, 20));
  EXPECT_TRUE(prefetcher.TryTake(blue_, 30));
}

// The frame loop asks at every frame; while the decode runs it gets nothing
// at once and goes on with its frame.
TEST_F(PrefetcherTest, TryTakeNeverWaitsForTheDecodeInProgress) {
  loader_.Gate();
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(red_, 20);
  // Without this the loop could run while the job is still queued, and would not show what happens
  // during a decode.
  loader_.WaitUntilStarted(1);
  for (int frame = 0; frame < 20; ++frame) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(prefetcher.TryTake(red_, 20));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loader_.Open();
  const auto red = Await(prefetcher, red_, 20);
  ASSERT_TRUE(red && red->picture);
  EXPECT_EQ(red->picture->pixels.width, 40);
  // Twenty frames of at least 5 ms each pass while the gate is shut, and the clock was started
  // before the loader was called.
  EXPECT_GE(red->took, std::chrono::milliseconds(100)) << "the time the decode was held";
  EXPECT_EQ(loader_.Calls().size(), 1u) << "not decoded a second time";
}

// Under a process limit no thread starts: std::thread threw in the
// constructor and the show aborted. The pictures come all the same, decoded
// by the caller when it asks for them.
TEST_F(PrefetcherTest, WithoutAThreadTheCallerDecodesWhatItAsksFor) {
  // Must come before the prefetcher, whose constructor is where the thread start is tried.
  toolkit::testing::RefuseThreadStarts noThreads;
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(red_, 20);
  prefetcher.Request(blue_, 30);
  const auto blue = prefetcher.TryTake(blue_, 30);
  ASSERT_TRUE(blue && blue->picture);
  EXPECT_EQ(blue->picture->pixels.width, 30);
  const auto red = prefetcher.TryTake(red_, 20);
  ASSERT_TRUE(red && red->picture);
  EXPECT_EQ(ColourAt(red->picture->pixels, 5, 5), 0xFF0000u);
  // Never requested: requested and decoded at once.
  const auto again = prefetcher.TryTake(red_, 40);
  ASSERT_TRUE(again && again->picture);
  EXPECT_EQ(again->picture->pixels.height, 40);
  const auto calls = loader_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // Red was requested first, but without a worker a request only queues; blue is decoded first
  // because it is taken first.
  EXPECT_EQ(calls[0].first, blue_);
  for (const auto& [path, thread] : calls) EXPECT_EQ(thread, std::this_thread::get_id()) << path;
}

TEST_F(PrefetcherTest, AFailedPrefetchIsNothingAndTheNextStillComes) {
  const std::string broken = folder_ / "broken.jpg";
  // The opening bytes mark a JPEG, but the file ends right after the first segment's length, so
  // there is no image to decode.
  ASSERT_TRUE(testing::WriteBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}));
  PicturePrefetcher prefetcher(Loader());
  prefetcher.Request(broken, 20);
  prefetcher.Request(red_, 20);
  const auto failed = Await(prefetcher, broken, 20);
  // The decode has ended, so there is a result; only the picture inside it is missing.
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->picture);
  const auto red = Await(prefetcher, red_, 20);
  ASSERT_TRUE(red);
  EXPECT_TRUE(red->picture);
}

// A broken file of each kind read through its library is nothing, and the
// good one of the same kind after it still comes, as the show takes them.
TEST_F(PrefetcherTest, ABrokenFileOfEachLibraryKindIsNothingAndTheNextStillComes) {
  const imaging::Pixels green = testing::SolidPixels(48, 32, 0x00FF00);
  const std::pair<const char*, std::vector<uint8_t>> kinds[] = {
      {"png", testing::EncodePng(green)},
      {"webp", testing::EncodeWebp(green)},
      {"heic", testing::EncodeHeif(green)},
      {"tif", testing::EncodeTiff(green)},
  };
  PicturePrefetcher prefetcher(Loader());
  for (const auto& [extension, bytes] : kinds) {
    SCOPED_TRACE(extension);
    ASSERT_FALSE(bytes.empty());
    const std::string broken = folder_ / (std::string("broken.") + extension);
    const std::string good = folder_ / (std::string("good.") + extension);
    ASSERT_TRUE(testing::WriteBytes(broken, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))));
    ASSERT_TRUE(testing::WriteBytes(good, bytes));
    prefetcher.Request(broken, 20);
    prefetcher.Request(good, 20);
    const auto failed = Await(prefetcher, broken, 20);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->picture);
    const auto next = Await(prefetcher, good, 20);
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->picture);
    EXPECT_LE(testing::ColourDistance(ColourAt(next->picture->pixels, 5, 5), 0x00FF00), 8);  // HEIC is lossy
  }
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
      // The delay has to stay well below the 500 ms the destructor waits, so that the worker ends
      // in time and is joined.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the destructor has begun by then
      loader_.Open();
    });
  }  // joins: the red decode ends, the queued blue one never starts
  opener.join();
  // The worker checks for stopping before it takes another job, so blue stays queued.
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
    // Uses the default loader, which hands the cancel flag to the picture library; the recording
    // loader would ignore it.
    PicturePrefetcher prefetcher;
    prefetcher.Request(drawing, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child is running by then
  }
  ::unsetenv("PELMORA_WMF_CHILD_FAULT");
  // Not the five seconds the child would be given otherwise.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A decode that cannot give up (a read stuck on a file that never answers)
// does not hold the end of the show.
TEST(Prefetcher, DestructionDoesNotWaitForADecodeThatCannotGiveUp) {
  const auto started = std::chrono::steady_clock::now();
  {
    // Captures nothing, since this worker is detached and goes on sleeping after the test has
    // returned. The destructor gives up after 500 ms, so the whole takes a little over half a
    // second, against three seconds if it waited for the decode.
    PicturePrefetcher prefetcher([](const std::string&, double, const std::atomic<bool>&) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      return std::optional<imaging::Picture>();
    });
    prefetcher.Request("stuck.bmp", 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(PicturesAhead, TwoWhenTheLastDecodeTookLongerThanAGlide) {
  using std::chrono::milliseconds;
  EXPECT_EQ(PicturesAhead(milliseconds(30), 8.0), 1);
  // Exactly the glide's length still counts as in time; only a longer decode asks for two.
  EXPECT_EQ(PicturesAhead(milliseconds(8000), 8.0), 1);
  EXPECT_EQ(PicturesAhead(milliseconds(8001), 8.0), 2);
  // No decode is longer than an infinite glide, so one picture ahead is enough.
  EXPECT_EQ(PicturesAhead(milliseconds(60000), std::numeric_limits<double>::infinity()), 1) << "nothing glides";
}

// Has no expectation on the outcome: the prefetcher is destroyed right after the requests, and the
// test passes if that ends cleanly whatever stage the worker has reached.
TEST_F(PrefetcherTest, DestroyedWithALargeRealDecodeRunning) {
  const std::string large = folder_ / "large.jpg";
  ASSERT_TRUE(testing::WriteJpeg(large, testing::StripedPixels(3000, 2000, {0x204060, 0xC0A080}, 7)));
  PicturePrefetcher prefetcher;
  prefetcher.Request(large, 1500);
  prefetcher.Request(red_, 1500);
}

}  // namespace
}  // namespace saver
