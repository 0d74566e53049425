#include "saver/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "saver/geometry.h"

namespace saver {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

nanoseconds Seconds(double s) { return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(s)); }

// The show at SlideSpeed 5, stepped by a pacer whose clock the test drives at
// `rate` frames per second for `seconds`.
double GlideAfter(double rate, double seconds) {
  ShowState state = StartShow(1920, 1080, MotionSettings{5, 20, 100}, SlideDirection::kRightwards);
  PlaceNewPicture(state, 960.0, 720.0);
  const float start = state.left;
  FramePacer pacer;
  pacer.Start(Seconds(100.0));
  const int frames = static_cast<int>(rate * seconds + 0.5);
  for (int f = 1; f <= frames; ++f) {
    StepFrame(state, MotionSettings{5, 20, 100}, pacer.StepsSince(Seconds(100.0 + f / rate)));
  }
  // Per second of the frames really drawn.
  return (state.left - start) / (frames / rate);
}

TEST(FramePacing, GlideIsThirtyPixelsPerSecondAtAnyFrameRate) {
  for (const double rate : {24.0, 30.0, 59.94, 60.0, 75.0, 144.0, 240.0, 1000.0}) {
    // Within what float positions keep over a thousand small additions.
    EXPECT_NEAR(GlideAfter(rate, 2.0), 30.0, 0.05) << rate << " frames per second";
  }
}

TEST(FramePacing, EachFrameAdvancesByTheSixtiethsThatPassed) {
  FramePacer pacer;
  pacer.Start(nanoseconds{0});
  const std::pair<double, double> frames[] = {
      {1.0 / 60, 1.0},  // on the beat of a 60 Hz display
      {2.0 / 60, 1.0},
      {3.0 / 60, 1.0},
      {3.5 / 60, 0.5},  // a 120 Hz display: half a step
      {5.5 / 60, 2.0},  // a slower one: two
      {5.5 / 60, 0.0},  // no time: no motion
  };
  for (const auto& [at, steps] : frames) EXPECT_NEAR(pacer.StepsSince(Seconds(at)), steps, 1e-6) << at;
}

TEST(FramePacing, AStallDoesNotMakeThePictureJump) {
  FramePacer pacer;
  pacer.Start(Seconds(1.0));
  EXPECT_NEAR(pacer.StepsSince(Seconds(1.25)), 15.0, 1e-6);  // a slow decode: caught up
  EXPECT_DOUBLE_EQ(pacer.StepsSince(Seconds(11.25)), 1.0);  // a suspended process: resumes
  EXPECT_NEAR(pacer.StepsSince(Seconds(11.25 + 1.0 / 60)), 1.0, 1e-6);
  // A clock that goes back gives no motion rather than a backward one.
  EXPECT_DOUBLE_EQ(pacer.StepsSince(Seconds(5.0)), 0.0);
}

TEST(FramePacing, WithoutVsyncTheLoopWaitsForTheNextSixtieth) {
  FramePacer pacer(FramePacer::WithoutVsync());
  EXPECT_EQ(pacer.WaitBeforeNextFrame(Seconds(3.0)), nanoseconds{0});  // not started
  pacer.Start(Seconds(3.0));
  EXPECT_NEAR(std::chrono::duration<double>(pacer.WaitBeforeNextFrame(Seconds(3.004))).count(), 1.0 / 60 - 0.004,
              1e-6);
  EXPECT_EQ(pacer.WaitBeforeNextFrame(Seconds(3.02)), nanoseconds{0});  // already late

  // With vsync the wait stays under the refresh period, so it never costs a beat.
  FramePacer synced(FramePacer::WithVsync(144));
  synced.Start(Seconds(0.0));
  const double wait = std::chrono::duration<double>(synced.WaitBeforeNextFrame(Seconds(0.0))).count();
  EXPECT_GT(wait, 0.5 / 144);
  EXPECT_LT(wait, 1.0 / 144);
  EXPECT_EQ(FramePacer::WithVsync(0), FramePacer::WithVsync(60));
}

// The show's loop on a fake clock at the beat of a monitor of `refreshHz`,
// each frame drawn in 2 ms, for `seconds`: how many frames were drawn and
// how far the glide went, in pixels a second.
struct PacedRun {
  int frames = 0;
  double pixelsPerSecond = 0;
};
PacedRun RunAtRefresh(double refreshHz, double seconds) {
  ShowState state = StartShow(1920, 1080, MotionSettings{5, 20, 100}, SlideDirection::kRightwards);
  PlaceNewPicture(state, 960.0, 720.0);
  const float start = state.left;
  FramePacer pacer(FramePacer::AtRefresh(refreshHz));
  double now = 10.0;
  pacer.Start(Seconds(now));
  PacedRun run;
  while (now < 10.0 + seconds) {
    now += std::chrono::duration<double>(pacer.WaitBeforeNextFrame(Seconds(now))).count();
    pacer.BeginFrame(Seconds(now));
    StepFrame(state, MotionSettings{5, 20, 100}, pacer.StepsSince(Seconds(now)));
    ++run.frames;
    now += 0.002;
  }
  run.pixelsPerSecond = (state.left - start) / (now - 10.0);
  return run;
}

TEST(FramePacing, AtTheMonitorsRefreshOneFrameAFreshAndTheGlideKeepsItsSpeed) {
  for (const double rate : {30.0, 50.0, 59.94, 60.0, 75.0, 144.0}) {
    const PacedRun run = RunAtRefresh(rate, 4.0);
    EXPECT_NEAR(run.frames, rate * 4.0, 1.5) << rate << " Hz";
    EXPECT_NEAR(run.pixelsPerSecond, 30.0, 0.3) << rate << " Hz";
  }
  // A rate nobody can trust: the beat of 60 a second.
  for (const double rate : {0.0, -30.0, 5.0, 1000.0, std::nan("")}) {
    EXPECT_EQ(FramePacer::AtRefresh(rate), FramePacer::WithoutVsync()) << rate;
  }
  EXPECT_EQ(FramePacer::AtRefresh(60.0), FramePacer::WithoutVsync());
}

TEST(FramePacing, AModesRefreshIsItsPixelClockOverItsWholeFrame) {
  struct Mode {
    unsigned long dotClock;
    unsigned hTotal;
    unsigned vTotal;
    bool interlaced;
    bool doubleScan;
    double hz;
  };
  const Mode modes[] = {
      {148500000, 2200, 1125, false, false, 60.0},     // 1920x1080 at 60
      {148351648, 2200, 1125, false, false, 59.94},    // at 60/1.001
      {74250000, 2200, 1125, false, false, 30.0},      // 1920x1080 at 30
      {74250000, 2200, 1125, true, false, 60.0},       // 1080i: sixty fields
      {12587500, 400, 262, false, true, 60.05},        // 320x240 drawn twice a line
      {0, 2200, 1125, false, false, 0.0},              // no clock given
      {148500000, 0, 1125, false, false, 0.0},
      {148500000, 2200, 0, false, false, 0.0},
  };
  for (const Mode& m : modes) {
    EXPECT_NEAR(FramePacer::ModeRefreshRate(m.dotClock, m.hTotal, m.vTotal, m.interlaced, m.doubleScan), m.hz, 0.01)
        << m.dotClock << " " << m.hTotal << "x" << m.vTotal;
  }
}

// The show's loop on a fake clock: frame f takes draw(f) seconds to draw
// and present; with a blocking present, presenting also waits for the next
// refresh of a 60 Hz display. Then the loop sleeps as the pacer says.
// Returns the times at which the frames started.
std::vector<double> FrameStarts(int frames, const std::function<double(int)>& draw, bool blockingPresent = false) {
  double now = 5.0;  // the fake clock, in seconds
  FramePacer pacer;
  std::vector<double> starts;
  for (int f = 0; f < frames; ++f) {
    if (f == 0) {
      pacer.Start(Seconds(now));
    } else {
      pacer.BeginFrame(Seconds(now));
    }
    starts.push_back(now);
    now += draw(f);
    if (blockingPresent) now = std::ceil(now * 60.0 - 1e-9) / 60.0;
    now += std::chrono::duration<double>(pacer.WaitBeforeNextFrame(Seconds(now))).count();
  }
  return starts;
}

TEST(FramePacing, FramesStartOnASteadyBeatFromStartToStart) {
  // A fast frame of 10 ms waits the other 6.7 ms of its sixtieth, no more.
  const auto fast = FrameStarts(30, [](int) { return 0.010; });
  for (size_t f = 1; f < fast.size(); ++f) EXPECT_NEAR(fast[f] - fast[f - 1], 1.0 / 60, 1e-6) << f;

  // A present that blocks until the display's refresh waits no more after it.
  const auto blocking = FrameStarts(30, [](int) { return 0.004; }, true);
  for (size_t f = 2; f < blocking.size(); ++f) EXPECT_NEAR(blocking[f] - blocking[f - 1], 1.0 / 60, 1e-6) << f;
}

TEST(FramePacing, ASlowFrameIsFollowedAtOnceAndTheBeatHolds) {
  // Frame 5 takes 25 ms: frame 6 starts as it ends, frame 7 back on the beat.
  const auto starts = FrameStarts(12, [](int f) { return f == 5 ? 0.025 : 0.005; });
  EXPECT_NEAR(starts[6] - starts[5], 0.025, 1e-6);
  for (size_t f = 7; f < starts.size(); ++f) EXPECT_NEAR(starts[f] - starts[0], f / 60.0, 1e-6) << f;

  // A frame more than a beat late starts the beat afresh: no burst of
  // frames to catch up.
  const auto stalled = FrameStarts(12, [](int f) { return f == 5 ? 0.100 : 0.005; });
  EXPECT_NEAR(stalled[6] - stalled[5], 0.100, 1e-6);
  for (size_t f = 7; f < stalled.size(); ++f) EXPECT_NEAR(stalled[f] - stalled[f - 1], 1.0 / 60, 1e-6) << f;
}

}  // namespace
}  // namespace saver
