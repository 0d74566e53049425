#include "saver/show_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "saver/show_session.h"
#include "saver/testing/fake_show_display.h"
#include "toolkit/testing/fakes.h"

namespace saver {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using testing::FakeShowDisplay;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// Keeps the CD calls that the tests compare as an exact sequence. The monitor, MP3 and WAV calls
// do nothing and are left out of the list, so they cannot disturb that comparison.
class RecordingMusic final : public music::ShowMusic {
 public:
  std::vector<std::string> calls;
  void CdOpen() override { calls.push_back("CdOpen"); }
  void CdMonitor() override {}
  bool CdMonitorActive() const override { return true; }
  void CdPreviousTrack() override { calls.push_back("CdPreviousTrack"); }
  void CdNextTrack() override { calls.push_back("CdNextTrack"); }
  void CdClose() override { calls.push_back("CdClose"); }
  void Mp3Start() override {}
  void Mp3Monitor() override {}
  void Mp3Close() override {}
  void WavStart() override {}
  void WavStop() override {}
};

// A square picture of one colour.
std::optional<imaging::Picture> SolidPicture(uint32_t rgb, double targetHeight) {
  // A square source stays square: in a 240-high window the target height is 160, which gives 160 x
  // 160 pixels.
  const auto size = imaging::ScaleToHeight(100, 100, targetHeight);
  imaging::Picture picture;
  picture.pixels.width = size->pixelWidth;
  picture.pixels.height = size->pixelHeight;
  for (int i = 0; i < size->pixelWidth * size->pixelHeight; ++i) {
    // Four bytes a pixel, red first and opaque: 0xFF0000 becomes 255, 0, 0, 255.
    picture.pixels.rgba.insert(picture.pixels.rgba.end(), {static_cast<uint8_t>(rgb >> 16),
                                                           static_cast<uint8_t>(rgb >> 8),
                                                           static_cast<uint8_t>(rgb), 255});
  }
  picture.shownWidth = size->shownWidth;
  picture.shownHeight = size->shownHeight;
  return picture;
}

// The pictures "red" and "green" decode to their colour, "broken" does not
// decode; "late" waits until the test lets it go.
class Decoder {
 public:
  PicturePrefetcher::Loader Loader() {
    return [this](const std::string& path, double height, const std::atomic<bool>& cancelled) {
      {
        std::lock_guard lock(mutex_);
        asked_.push_back(path);
      }
      if (slowness.count() > 0) std::this_thread::sleep_for(slowness);
      if (path == "late") {
        while (!released_ && !cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SolidPicture(kGreen, height);
      }
      if (path == "broken") return std::optional<imaging::Picture>();
      return SolidPicture(path == "red" ? kRed : kGreen, height);
    };
  }
  void Release() { released_ = true; }
  // Real time each decode takes, as on a slow or busy machine.
  std::chrono::milliseconds slowness{0};
  // A decode the test keeps back: the show must go on without its answer.
  bool Held(const std::string& path) const { return path == "late" && !released_; }
  std::vector<std::string> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The first `count` decodes. The worker may or may not have begun the one
  // asked for just before the show ended: that one is the thread's timing,
  // not the show's choice.
  std::vector<std::string> FirstAsked(size_t count) {
    auto asked = Asked();
    if (asked.size() > count) asked.resize(count);
    return asked;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::atomic<bool> released_ = false;
};

// A show of the given pictures, in order, on a 320 x 240 window; a picture
// crosses it in a few seconds of the display's clock.
class ShowLoopTest : public ::testing::Test {
 protected:
  void UsePictures(const std::vector<std::string>& paths) {
    pictures.PictureFiles = {""};
    for (const auto& path : paths) pictures.PictureFiles.push_back(path);
    pictures.PictureCount = static_cast<int32_t>(paths.size());
    order.assign(paths.size() + 1, 0);
    for (size_t i = 1; i <= paths.size(); ++i) order[i] = static_cast<int32_t>(i);
  }

  int Run(ShowMode mode = ShowMode::kScreenSaver) {
    settings.SlideSpeed = 40;  // 4 pixels a frame
    settings.WaveSize = 0;
    context.mode = mode;
    PicturePrefetcher prefetcher(decoder.Loader());
    ShowLoopOptions options;
    options.clock = display.Clock();
    options.prefetcher = &prefetcher;
    // The walks run on threads of their own too: counted as they start and
    // end, so that the show's clock waits for them as for the decodes.
    if (relist) {
      options.relist = [this](pictures::PictureList& list, const std::atomic<bool>& stop) {
        ++walksStarted;
        return relist(list, stop);
      };
      options.walked = [this] { ++walksEnded; };
    }
    // The show's clock stands still until the worker has answered, and a walk
    // begun (or one the test awaits from the start) has ended: a decode or a
    // walk takes no time of the show's, however slow the machine is.
    display.settle = [&] {
      const bool answered =
          prefetcher.WaitForAnswers(std::chrono::seconds(10), [&](const std::string& path) { return decoder.Held(path); });
      EXPECT_TRUE(answered) << "the decode thread did not answer within 10 s";
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((walksStarted > walksEnded || (walkAwaited && walksEnded == 0)) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
    };
    const int status = RunShowOn(context, display, options);
    display.settle = nullptr;
    return status;
  }

  // The colour of the frame's middle picture row where it is lit.
  uint32_t PictureColour() const {
    const auto lit = display.LitColumns(display.FrameHeight() / 4);
    return lit ? display.PixelAt(lit->first, display.FrameHeight() / 4) & 0xFFFFFF : 0;
  }
  // Appends the picture's colour to `seen` when a new picture shows.
  void NoteNewColour(std::vector<uint32_t>& seen) const {
    const uint32_t colour = PictureColour();
    if (colour != 0 && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
  }

  settings::Settings settings;
  pictures::PictureList pictures;
  std::vector<int32_t> order;
  std::function<bool(pictures::PictureList&, const std::atomic<bool>&)> relist = nullptr;
  // Set when the show starts a walk at once: its clock waits for it.
  bool walkAwaited = false;
  std::atomic<int> walksStarted = 0;
  std::atomic<int> walksEnded = 0;
  toolkit::testing::FakeSystemServices system;
  toolkit::testing::FakePointer pointer;
  RecordingMusic music;
  toolkit::testing::ScriptedRandom random;  // 0: every glide goes rightwards
  Decoder decoder;
  FakeShowDisplay display{320, 240};
  ShowContext context{ShowMode::kScreenSaver, settings, pictures, order, system, pointer, music, random, 0};
};

TEST_F(ShowLoopTest, EachPictureGlidesAcrossAndTheNextFollowsInOrder) {
  UsePictures({"red", "green"});
  std::vector<uint32_t> seen;
  display.onWait = [&](FakeShowDisplay& d) {
    NoteNewColour(seen);
    if (seen.size() == 3) d.End();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_THAT(seen, ElementsAre(kRed, kGreen, kRed));
  // Each picture is asked for once, while the one before it glides.
  EXPECT_THAT(decoder.FirstAsked(3), ElementsAre("red", "green", "red"));
  EXPECT_LE(decoder.Asked().size(), 4u);
  // The glide is 320 + 160 pixels at 4 a frame of 60 a second, each time.
  EXPECT_GT(display.Elapsed(), std::chrono::seconds(4));
  EXPECT_EQ(display.closedWithProcessEnding, false);
}

// However long a decode takes by the real clock, the show's own clock does
// not run meanwhile: the tests' timing is the show's alone.
TEST_F(ShowLoopTest, ASlowDecodeTakesNoneOfTheShowsTime) {
  UsePictures({"broken", "red"});
  decoder.slowness = std::chrono::milliseconds(40);
  std::optional<std::chrono::nanoseconds> shownAt;
  display.onWait = [&](FakeShowDisplay& d) {
    if (PictureColour() == 0) return;
    shownAt = d.Elapsed();
    d.End();
  };
  Run();
  ASSERT_TRUE(shownAt);
  // Two decodes, each answered within the wait that asked for it, and the
  // first frame's beat: 40 + 16.7 ms of the show's time (seconds, were
  // the decodes' real time the show's).
  EXPECT_LE(*shownAt, std::chrono::milliseconds(100));
}

// With the folders below shown too, the tree is listed again while a round
// ends: a later round shows what it holds now, a picture gone is skipped.
// (The walk runs on its own thread: the round it ends before is the first
// after it has ended.)
TEST_F(ShowLoopTest, WithSubfoldersTheTreeIsListedAgainForALaterRound) {
  settings.Subfolders = 1;
  UsePictures({"red", "green"});
  std::atomic<int> walks = 0;
  relist = [&](pictures::PictureList& list, const std::atomic<bool>&) {
    // The tree now: green removed, red and a broken one that has gone since.
    ++walks;
    list.PictureFiles = {"", "broken", "red"};
    list.PictureCount = 2;
    return true;
  };
  std::vector<uint32_t> seen;
  display.onWait = [&](FakeShowDisplay& d) {
    NoteNewColour(seen);
    const auto asked = decoder.Asked();
    const auto broken = std::find(asked.begin(), asked.end(), "broken");
    if (broken != asked.end() && asked.end() - broken >= 2 && seen.back() == kRed) d.End();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_GE(walks, 1);
  EXPECT_EQ(pictures.PictureCount, 2);
  // The first round as it was listed at the start, then only what the tree
  // holds now: no green once the new list is in use.
  const auto asked = decoder.Asked();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(asked.begin(), asked.begin() + 2), ElementsAre("red", "green"));
  const auto broken = std::find(asked.begin(), asked.end(), "broken");
  EXPECT_THAT(std::vector<std::string>(broken, asked.end()), Not(Contains("green")));
}

// A show of a tree starts from the pictures of its first folder; the rest
// is walked meanwhile and shown after them, also when none of the first
// could be shown.
class ShowLoopFirstPicturesTest : public ShowLoopTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShowLoopFirstPicturesTest, AShowStartedFromATreesFirstPicturesGoesOnWithTheWholeList) {
  const std::string first = GetParam();
  settings.Subfolders = 1;
  UsePictures({first});
  pictures.Partial = true;
  walkAwaited = true;
  relist = [first](pictures::PictureList& list, const std::atomic<bool>&) {
    list.PictureFiles = {"", first, "green"};
    list.PictureCount = 2;
    return true;
  };
  bool greenSeen = false;
  display.onWait = [&](FakeShowDisplay& d) {
    if (PictureColour() == kGreen) {
      greenSeen = true;
      d.End();
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_TRUE(greenSeen);
  EXPECT_FALSE(pictures.Partial);
  EXPECT_EQ(pictures.PictureCount, 2);
  EXPECT_EQ(decoder.FirstAsked(1), std::vector<std::string>{first});
}

INSTANTIATE_TEST_SUITE_P(FirstPictures, ShowLoopFirstPicturesTest, ::testing::Values("red", "broken"));

TEST_F(ShowLoopTest, WithoutSubfoldersTheListIsNeverWalkedAgain) {
  UsePictures({"red", "green"});
  relist = [&](pictures::PictureList&, const std::atomic<bool>&) {
    ADD_FAILURE() << "walked again";
    return false;
  };
  std::vector<uint32_t> seen;
  display.onWait = [&](FakeShowDisplay& d) {
    NoteNewColour(seen);
    if (seen.size() == 3) d.End();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(seen, ElementsAre(kRed, kGreen, kRed));
}

TEST_F(ShowLoopTest, AnUnreadablePictureIsSkippedForTheNext) {
  UsePictures({"broken", "green"});
  uint32_t first = 0;
  display.onWait = [&](FakeShowDisplay& d) {
    first = PictureColour();
    if (first != 0) d.End();
  };
  Run();
  EXPECT_EQ(first, kGreen);
  EXPECT_THAT(decoder.FirstAsked(2), ElementsAre("broken", "green"));
  EXPECT_LE(decoder.Asked().size(), 3u);
}

// The loop may skip as many pictures as the list holds. Here the first failure leaves one skip and
// the second none, so it stops looking and idles.
TEST_F(ShowLoopTest, WithNoReadablePictureTheScreenStaysBlackAndAClickEnds) {
  UsePictures({"broken", "broken"});
  display.onWait = [&](FakeShowDisplay& d) {
    EXPECT_TRUE(d.AllBlack());
    if (d.Elapsed() > std::chrono::seconds(2)) d.Click();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_GE(display.presentedFrames, 1);
}

TEST_F(ShowLoopTest, ALatePictureKeepsTheScreenBlackAndInputLiveThenStartsWhenReady) {
  UsePictures({"late"});
  bool blackWhileLate = true;
  uint32_t after = 0;
  display.onWait = [&](FakeShowDisplay& d) {
    if (d.Elapsed() < std::chrono::seconds(3)) {
      blackWhileLate = blackWhileLate && d.AllBlack();
      return;
    }
    // Later waits call this again without effect. The decode ends in real time, so some waits may
    // pass before the colour shows.
    decoder.Release();
    after = PictureColour();
    if (after != 0) d.End();
  };
  Run();
  EXPECT_TRUE(blackWhileLate);
  EXPECT_EQ(after, kGreen);
  // The waits while the decode ran were short: the loop stayed awake.
  EXPECT_GE(display.waits, 140);
}

TEST_F(ShowLoopTest, AKeyEndsTheShowWhileAPictureIsStillDecoding) {
  UsePictures({"late"});
  display.onWait = [&](FakeShowDisplay& d) {
    if (d.Elapsed() > std::chrono::seconds(1)) d.Key(0);
  };
  EXPECT_EQ(Run(), 0);
  // The key goes in at the first wait past one second, and events are taken after each wait of at
  // most 20 ms.
  EXPECT_LT(display.Elapsed(), std::chrono::milliseconds(1100));
  decoder.Release();
}

// The window takes a new size halfway through a glide: the frame is laid out
// again at the new size and the picture goes on from the same place, in
// proportion, rather than entering again.
// The sizes the window takes at once: one, or two (the second while the
// picture is still being decoded for the first, as a screen's new mode
// comes).
class ShowLoopResizeTest : public ShowLoopTest,
                           public ::testing::WithParamInterface<std::vector<std::pair<int, int>>> {};

TEST_P(ShowLoopResizeTest, AResizeLaysTheShowOutAgainAndTheGlideKeepsItsPlace) {
  const auto& sizes = GetParam();
  UsePictures({"red", "green"});
  std::optional<double> before;
  std::optional<double> after;
  int pictureWidthAfter = 0;
  // The share of the glide covered, as the left edge runs from minus the picture's width to the
  // window's width. At 320 x 240 an edge at 56 gives (56 + 160) / (320 + 160) = 0.45; at 640 x 480
  // the same share puts it at 112.
  auto progress = [](const FakeShowDisplay& d) -> std::optional<double> {
    const int width = d.FrameWidth();
    const double pictureWidth = 2.0 * d.FrameHeight() / 3.0;
    const auto lit = d.LitColumns(2);
    if (!lit || lit->first == 0 || lit->second == width - 1) return std::nullopt;  // not wholly on screen
    return (lit->first + pictureWidth) / (width + pictureWidth);
  };
  display.onWait = [&](FakeShowDisplay& d) {
    if (!before) {
      if (d.Elapsed() > std::chrono::milliseconds(900)) {
        before = progress(d);
        if (before) {
          // All sizes are sent within one wait, so the loop can meet the second while the picture
          // is still awaited for the first.
          for (const auto& [width, height] : sizes) d.ResizeTo(width, height);
        }
      }
      return;
    }
    // Measured only at the final width, and only once the picture is back and wholly on screen.
    if (d.FrameWidth() == 640 && (after = progress(d))) {
      pictureWidthAfter = d.LitColumns(2)->second - d.LitColumns(2)->first + 1;
      d.End();
    }
  };
  Run();
  ASSERT_TRUE(before);
  ASSERT_TRUE(after);
  EXPECT_NEAR(*after, *before, 0.02);
  EXPECT_NEAR(pictureWidthAfter, 320, 1);  // two thirds of the new height, square
  EXPECT_EQ(display.FrameHeight(), 480);
  // The picture on screen again, at the new height.
  const auto asked = decoder.Asked();
  ASSERT_GE(asked.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(asked.begin(), asked.begin() + 3), ElementsAre("red", "green", "red"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShowLoopResizeTest,
                         ::testing::Values(std::vector<std::pair<int, int>>{{640, 480}},
                                           std::vector<std::pair<int, int>>{{500, 400}, {640, 480}}));

struct EndCase {
  const char* name;
  ShowMode mode;
  std::vector<std::pair<int, int>> moves;  // pointer places, in order
  bool click;
  int key;  // -1: none
  bool ends;
};

class ShowLoopEndTest : public ShowLoopTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ShowLoopEndTest, InputEndsTheShowByTheRules) {
  const EndCase& c = GetParam();
  UsePictures({"red"});
  bool sent = false;
  display.onWait = [&](FakeShowDisplay& d) {
    if (sent || d.Elapsed() < std::chrono::milliseconds(200)) return;
    sent = true;
    for (const auto& [x, y] : c.moves) d.MovePointer(x, y);
    if (c.click) d.Click();
    if (c.key >= 0) d.Key(c.key);
  };
  display.limit = std::chrono::seconds(3);
  EXPECT_EQ(Run(c.mode), 0);
  EXPECT_EQ(!display.timedOut, c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowLoopEndTest,
    ::testing::Values(EndCase{"AKey", ShowMode::kScreenSaver, {}, false, 0, true}, EndCase{"AClick", ShowMode::kScreenSaver, {}, true, -1, true},
                      EndCase{"BothAxes", ShowMode::kScreenSaver, {{10, 10}, {20, 30}}, false, -1, true},
                      EndCase{"OneAxisOnly", ShowMode::kScreenSaver, {{10, 10}, {40, 10}, {70, 10}, {10, 60}}, false, -1, false},
                      EndCase{"FirstMoveIsOnlyTheReference", ShowMode::kScreenSaver, {{10, 10}}, false, -1, false},
                      EndCase{"NoCommandLineIgnoresMovement", ShowMode::kPlain, {{10, 10}, {20, 30}}, false, -1, false},
                      EndCase{"NoCommandLineKeyEnds", ShowMode::kPlain, {}, false, kKeyLeft, true}),
    [](const ::testing::TestParamInfo<EndCase>& c) { return c.param.name; });

TEST_F(ShowLoopTest, WithTheCdTheArrowKeysStepTracksAndOtherKeysEnd) {
  settings.BgmKind = 1;
  UsePictures({"red"});
  int step = 0;
  display.onWait = [&](FakeShowDisplay& d) {
    // The keys go in at about 100, 200, 300 and 400 ms, and the step rises after each so that none
    // is sent twice.
    if (d.Elapsed() < std::chrono::milliseconds(100 * (step + 1))) return;
    if (step == 0) d.Key(kKeyLeft);
    if (step == 1) d.Key(kKeyRight);
    if (step == 2) d.Key(kKeyRight);
    if (step == 3) d.Key(65);
    ++step;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_THAT(music.calls, ElementsAre("CdOpen", "CdPreviousTrack", "CdNextTrack", "CdNextTrack", "CdClose"));
}

// Keys and clicks go in at each wait of the first half second. Outside a host the first of them
// would end the show, so lasting past 500 ms shows that they were ignored.
TEST_F(ShowLoopTest, UnderAHostInputIsTheHostsAndSigtermEndsNamingTheSignal) {
  UsePictures({"red"});
  display.hosted = true;
  display.onWait = [&](FakeShowDisplay& d) {
    if (d.Elapsed() < std::chrono::milliseconds(500)) {
      d.Key(0);
      d.Click();
    } else {
      d.End(SIGTERM);
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
  EXPECT_GE(display.Elapsed(), std::chrono::milliseconds(500));
  EXPECT_EQ(context.endedBySignal, SIGTERM);
}

TEST_F(ShowLoopTest, AnEndOfTheWindowSystemNamesNoSignal) {
  UsePictures({"red"});
  display.onWait = [&](FakeShowDisplay& d) { d.End(); };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(context.endedBySignal, 0);
}

// A window system that went away has been reported by the display: the loop
// ends, and the status says the show did not end as asked.
TEST_F(ShowLoopTest, AWindowSystemThatWentAwayEndsTheShowWithStatusOne) {
  UsePictures({"red"});
  display.onWait = [&](FakeShowDisplay& d) {
    if (d.Elapsed() < std::chrono::milliseconds(300)) return;
    ShowEvent gone{ShowEvent::Kind::kEnd};
    gone.lost = true;
    d.Queue(gone);
  };
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(display.timedOut);
  EXPECT_EQ(context.endedBySignal, 0);
  EXPECT_EQ(display.closedWithProcessEnding.has_value(), true);
}

TEST_F(ShowLoopTest, AHostedShowWithNothingToShowSaysSoOnce) {
  UsePictures({"broken"});
  display.hosted = true;
  int told = 0;
  imaging::LoadFailures why;
  context.nothingToShow = [&](const imaging::LoadFailures& failures) {
    ++told;
    why = failures;
  };
  // Told once the decode has failed; the show goes on a while after.
  int wait = 0;
  display.onWait = [&](FakeShowDisplay& d) {
    if (told > 0 && ++wait == 50) d.End(SIGTERM);
  };
  Run();
  EXPECT_FALSE(display.timedOut);
  EXPECT_EQ(told, 1);
  // The one picture, skipped as broken: the note says so.
  EXPECT_GE(why[imaging::LoadFailure::kBroken], 1);
}

TEST_F(ShowLoopTest, NoWindowEndsAtOnceWithStatusOneAndNoMusic) {
  UsePictures({"red"});
  // With this setting a show that starts opens the CD, so the missing CdOpen proves that the loop
  // returned before any music.
  settings.BgmKind = 1;
  display.opens = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("could not make its window"));
  EXPECT_EQ(display.waits, 0);
  EXPECT_THAT(music.calls, Not(Contains("CdOpen")));
}

// With no presenter the loop never animates and stays in its idle branch, which still takes events
// after each wait.
TEST_F(ShowLoopTest, WithoutAPixelBufferTheShowStillEndsOnAKey) {
  UsePictures({"red"});
  display.presents = false;
  display.onWait = [&](FakeShowDisplay& d) {
    if (d.Elapsed() > std::chrono::milliseconds(300)) d.Key(0);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(display.timedOut);
}

// A 30 Hz monitor: half the frames of a 60 Hz one, each a beat of 1/30 s,
// and the glide as long as ever.
TEST_F(ShowLoopTest, AtThirtyHertzEveryFrameIsTwoStepsAndTheGlideTakesAsLong) {
  UsePictures({"red", "green"});
  display.frameInterval = FramePacer::AtRefresh(30.0);
  int frames = 0;
  int changes = 0;
  context.frameObserver = [&](const FrameReport& report) {
    ++frames;
    if (report.pictureChanged) ++changes;
    EXPECT_NEAR(report.wallSeconds, 1.0 / 30.0, 0.002);
  };
  std::optional<std::chrono::nanoseconds> changedAt;
  display.onWait = [&](FakeShowDisplay& d) {
    if (changes == 1 && !changedAt) {
      changedAt = d.Elapsed();
      d.End();
    }
  };
  Run();
  // 480 pixels of glide at 8 a frame, in the 2 s it takes at 60 Hz.
  EXPECT_NEAR(frames, 60, 2);
  ASSERT_TRUE(changedAt);
  // After the first decode's wait, within a frame or two.
  EXPECT_GT(std::chrono::duration<double>(*changedAt).count(), 1.95);
  EXPECT_LT(std::chrono::duration<double>(*changedAt).count(), 2.2);
}

TEST_F(ShowLoopTest, FramesAreReportedWithThePictureChanges) {
  UsePictures({"red", "green"});
  int frames = 0;
  int changes = 0;
  // A frame is reported when the next one begins, so the change is told one report after the step
  // that made it, and the first frame after a start has no report of its own before it. The
  // tolerance of 2 on the count covers these ends.
  context.frameObserver = [&](const FrameReport& report) {
    ++frames;
    if (report.pictureChanged) ++changes;
    EXPECT_NEAR(report.wallSeconds, 1.0 / 60.0, 0.002);
  };
  display.onWait = [&](FakeShowDisplay& d) {
    if (changes == 1) d.End();
  };
  Run();
  // 480 pixels of glide at 4 a frame.
  EXPECT_NEAR(frames, 120, 2);
}

}  // namespace
}  // namespace saver
