#include "saver/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace saver {
namespace {

// A 1024 x 768 screen showing an 800 x 600 picture.
ShowState PlacedOn1024(SlideDirection direction, int16_t slideSpeed = 5, double w0 = 800, double h0 = 600) {
  ShowState state = StartShow(1024, 768, MotionSettings{slideSpeed, 20, 100}, direction);
  const double height = TargetHeight(state.screenHeightPx);
  PlaceNewPicture(state, ShownWidthFor(w0, h0, height), height);
  return state;
}

TEST(Geometry, NewPictureIsTwoThirdsOfTheScreenAtTheStartingEdge) {
  const ShowState right = PlacedOn1024(SlideDirection::kRightwards);
  EXPECT_DOUBLE_EQ(TargetHeight(768), 512.0);
  EXPECT_NEAR(right.width, 682.67, 0.005);
  EXPECT_FLOAT_EQ(right.height, 512.0f);
  EXPECT_EQ(right.mirrorWidth, 683);
  EXPECT_EQ(right.mirrorHeight, 512);
  EXPECT_FLOAT_EQ(right.top, 0.0f);
  EXPECT_FLOAT_EQ(right.left, -right.width);
  EXPECT_FLOAT_EQ(right.mirrorSlant, -512.0f);
  EXPECT_FLOAT_EQ(right.slideStep, 0.5f);
  EXPECT_NEAR(right.slantStep, 1024.0 / (1024.0 + 682.6667) * 0.5, 1e-6);

  const ShowState left = PlacedOn1024(SlideDirection::kLeftwards);
  EXPECT_FLOAT_EQ(left.left, 1024.0f);
  EXPECT_FLOAT_EQ(left.mirrorSlant, 512.0f);
  EXPECT_FLOAT_EQ(left.top, 0.0f);
}

TEST(Geometry, PictureAndHalfHeightMirrorAreCentredTogether) {
  // 1023 rows: the picture is 682 high and its copy 682 rows, shown as 341 lines.
  ShowState state = StartShow(800, 1023, MotionSettings{5, 0, 0}, SlideDirection::kRightwards);
  PlaceNewPicture(state, 1364.0, TargetHeight(state.screenHeightPx));
  EXPECT_FLOAT_EQ(state.height, 682.0f);
  EXPECT_FLOAT_EQ(state.top, (1023.0f - (341.0f + 682.0f)) / 2.0f);
  // A picture twice as wide as high may be wider than the screen.
  EXPECT_EQ(state.mirrorWidth, 1364);
}

TEST(Geometry, MirrorOf512RowsIs256LinesFromRow0To510BelowThePicture) {
  const auto lines = MirrorLines(-100.0f, 0.0f, 512.0f, 512, 0.0f, 0.0f, 20);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines.front().sourceRow, 0);
  EXPECT_EQ(lines.back().sourceRow, 510);
  for (size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n].sourceRow, static_cast<int>(2 * n));
    EXPECT_EQ(lines[n].PixelY(), 512 + static_cast<int>(n));
  }
  // An odd height keeps its last row: 0, 2, ..., 510 of 511.
  EXPECT_EQ(MirrorLines(0, 0, 511, 511, 0, 0, 0).size(), 256u);
  EXPECT_TRUE(MirrorLines(0, 0, 0, 0, 0, 0, 20).empty());
}

TEST(Geometry, MirrorLinesFollowTheSlantAndTheGrowingWave) {
  struct Case {
    float left, slant, phase;
    int waveSize;
    int line;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 40, 100},      // wave only
      {-300.5f, -512.0f, 0.0f, 0, 255},  // lean only
      {10.0f, 250.0f, 37.5f, 50, 17},   // both, with a phase
      {10.0f, 250.0f, 37.5f, 50, 0},    // the water's edge has no wave
  };
  for (const Case& c : cases) {
    const auto lines = MirrorLines(c.left, 0.0f, 512.0f, 512, c.slant, c.phase, c.waveSize);
    const double n = c.line;
    const double amplitude = n * c.waveSize / 512.0;
    const double degrees = 5.0 * (c.phase + 2.0 * n);
    const double expected = c.left + n * c.slant / 100.0 + amplitude * std::sin(degrees * M_PI / 180.0);
    EXPECT_NEAR(lines[c.line].x, expected, 1e-3) << "line " << c.line;
    EXPECT_EQ(lines[c.line].PixelX(), static_cast<int>(std::nearbyint(expected))) << "line " << c.line;
  }
  // One wave spans 72 rows of the copy, 36 lines on the screen.
  const auto wave = MirrorLines(0.0f, 0.0f, 512.0f, 512, 0.0f, 0.0f, 50);
  EXPECT_NEAR(wave[9].x / (9 * 50 / 512.0), 1.0, 1e-5);     // a quarter wave: the crest
  EXPECT_NEAR(wave[27].x / (27 * 50 / 512.0), -1.0, 1e-5);  // three quarters: the trough
  EXPECT_NEAR(wave[36].x, 0.0, 1e-4);
}

TEST(Geometry, WaveSizeZeroOnlyLeans) {
  const auto lines = MirrorLines(5.0f, 0.0f, 512.0f, 512, -300.0f, 123.0f, 0);
  for (size_t n = 0; n < lines.size(); ++n) {
    EXPECT_FLOAT_EQ(lines[n].x, 5.0f - 3.0f * static_cast<float>(n));
  }
}

TEST(Geometry, WaveSpeedZeroStandsStillWhileThePictureGlides) {
  ShowState state = PlacedOn1024(SlideDirection::kRightwards);
  const MotionSettings still{5, 30, 0};
  auto ripple = [&state] {
    std::vector<float> offsets;
    const auto lines = MirrorLines(state.left, state.top, state.height, state.mirrorHeight, state.mirrorSlant,
                                   state.phase, 30);
    for (size_t n = 0; n < lines.size(); ++n) {
      offsets.push_back(lines[n].x - state.left - static_cast<float>(n) * state.mirrorSlant / 100.0f);
    }
    return offsets;
  };
  const auto before = ripple();
  const float leftBefore = state.left;
  for (int frame = 0; frame < 50; ++frame) StepFrame(state, still);
  EXPECT_FLOAT_EQ(state.phase, 0.0f);
  EXPECT_NEAR(state.left - leftBefore, 25.0f, 1e-3);
  const auto after = ripple();
  for (size_t n = 0; n < before.size(); ++n) EXPECT_NEAR(after[n], before[n], 2e-3) << n;

  // With a speed, the phase grows by WaveSpeed / 100 rows each frame.
  StepFrame(state, MotionSettings{5, 30, 250});
  EXPECT_FLOAT_EQ(state.phase, 2.5f);
}

TEST(Geometry, NextPictureIsDueOnlyOnceTheEdgeHasStrictlyPassed) {
  // Rightwards: equal to the screen width is not enough.
  ShowState right = PlacedOn1024(SlideDirection::kRightwards);
  const MotionSettings motion{5, 0, 0};
  right.left = 1023.5f;
  EXPECT_FALSE(StepFrame(right, motion));
  EXPECT_FLOAT_EQ(right.left, 1024.0f);
  EXPECT_TRUE(StepFrame(right, motion));

  // Leftwards: a 900 x 600 picture is shown exactly 768 wide.
  ShowState left = PlacedOn1024(SlideDirection::kLeftwards, 5, 900, 600);
  ASSERT_FLOAT_EQ(left.width, 768.0f);
  left.left = -767.5f;
  EXPECT_FALSE(StepFrame(left, motion));
  EXPECT_FLOAT_EQ(left.left, -768.0f);
  EXPECT_TRUE(StepFrame(left, motion));
}

TEST(Geometry, SlantSwingsAcrossTheScreenWhileThePictureCrosses) {
  for (const auto direction : {SlideDirection::kRightwards, SlideDirection::kLeftwards}) {
    ShowState state = PlacedOn1024(direction, 10);
    const float start = state.mirrorSlant;
    const MotionSettings motion{10, 20, 100};
    int frames = 0;
    bool passedMiddle = false;
    while (!StepFrame(state, motion)) {
      ++frames;
      const float middle = (1024.0f - state.width) / 2.0f;
      if (std::fabs(state.left - middle) < 0.5f) {
        EXPECT_NEAR(state.mirrorSlant, 0.0f, 1.0f);
        passedMiddle = true;
      }
      ASSERT_LT(frames, 2000);
    }
    EXPECT_TRUE(passedMiddle);
    // The picture started wholly beyond one edge and has just left by the other.
    EXPECT_EQ(frames, static_cast<int>(std::floor((1024.0 + state.width) / 1.0)));
    EXPECT_NEAR(state.mirrorSlant, -start, 2.0f);
  }
}

TEST(Geometry, FractionalStepsMoveInProportion) {
  ShowState whole = PlacedOn1024(SlideDirection::kLeftwards);
  ShowState halves = whole;
  const MotionSettings motion{5, 20, 100};
  for (int i = 0; i < 10; ++i) StepFrame(whole, motion, 1.0);
  for (int i = 0; i < 20; ++i) StepFrame(halves, motion, 0.5);
  EXPECT_NEAR(halves.left, whole.left, 1e-3);
  EXPECT_NEAR(halves.mirrorSlant, whole.mirrorSlant, 1e-3);
  EXPECT_NEAR(halves.phase, whole.phase, 1e-4);
}

// The time a picture takes to cross: its successor's time to get ready.
TEST(Geometry, AGlideLastsTheScreenAndPictureWidthsAtTheSlideStep) {
  ShowState state = StartShow(1024, 768, MotionSettings{10, 0, 0}, SlideDirection::kRightwards);
  PlaceNewPicture(state, 683, 512);
  // 1 pixel a frame at the fastest speed: 1707 frames of 60 Hz.
  EXPECT_NEAR(GlideSeconds(state), (1024 + 683) / state.slideStep / 60.0, 1e-9);
  EXPECT_NEAR(GlideSeconds(state) * state.slideStep, 1707 / 60.0, 1e-3);
  state.slideStep = 0;
  EXPECT_TRUE(std::isinf(GlideSeconds(state)));
}

TEST(Geometry, RoundsHalvesToEven) {
  const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {682.67, 683}};
  for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

// A show laid out again goes on where the glide stood: resuming at the
// progress a glide had reached gives the place and slant that gliding there
// gives, in both directions.
TEST(Geometry, AResumedGlideStandsWhereGlidingWouldHaveBroughtIt) {
  const MotionSettings motion{30, 0, 0};
  for (const SlideDirection direction : {SlideDirection::kRightwards, SlideDirection::kLeftwards}) {
    ShowState glided = StartShow(800, 600, motion, direction);
    PlaceNewPicture(glided, 300, 400);
    EXPECT_DOUBLE_EQ(GlideProgress(glided), 0.0);
    StepFrame(glided, motion, 110);  // 330 of 1100 pixels
    EXPECT_NEAR(GlideProgress(glided), 0.3, 1e-6);

    ShowState resumed = StartShow(800, 600, motion, direction);
    PlaceNewPicture(resumed, 300, 400);
    ResumeGlide(resumed, GlideProgress(glided));
    EXPECT_NEAR(resumed.left, glided.left, 1e-3);
    EXPECT_NEAR(resumed.mirrorSlant, glided.mirrorSlant, 1e-3);
  }
}

}  // namespace
}  // namespace saver
