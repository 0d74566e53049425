#include "saver/frame_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/testing/picture_writers.h"

namespace saver {
namespace {

using toolkit::PixelFrame;
using toolkit::PixelRect;

// A screen-sized buffer the composer draws into.
struct Screen {
  Screen(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
  PixelFrame Frame() { return PixelFrame{pixels.data(), width, height, width}; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
  int width;
  int height;
  std::vector<uint32_t> pixels;
};

// Every pixel different from its neighbours in each channel, so that a
// pixel drawn from the wrong row or column shows.
Pixels Pattern(int width, int height) {
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4];
      p[0] = static_cast<uint8_t>(40 + (x * 7 + y * 3) % 200);
      p[1] = static_cast<uint8_t>(30 + (y * 11) % 220);
      p[2] = static_cast<uint8_t>(20 + (x * 13) % 230);
      p[3] = 255;
    }
  }
  return pixels;
}

// A show on a width x height screen with a picture of w0 x h0 placed at its
// starting edge, and the pixels that picture is decoded to.
struct Show {
  ShowState state;
  Pixels picture;
};

Show Placed(int width, int height, SlideDirection direction, double w0, double h0, double shownHeight = 0) {
  Show show;
  show.state = StartShow(width, height, MotionSettings{10, 20, 100}, direction);
  const double target = shownHeight > 0 ? shownHeight : TargetHeight(show.state.screenHeightPx);
  const double shownWidth = ShownWidthFor(w0, h0, target);
  PlaceNewPicture(show.state, shownWidth, target);
  show.picture = Pattern(RoundHalfEven(shownWidth), RoundHalfEven(target));
  return show;
}

// The frame the geometry describes, worked out on its own terms: each screen
// row that shows a row of the picture gets it at its float x, every screen
// pixel taking from each source pixel the share of its area that pixel covers.
std::vector<double> ExpectedChannels(const ShowState& state, const Pixels& picture, int waveSize, int width,
                                     int height) {
  std::vector<double> channels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0.0);
  const int rows = picture.height;
  auto place = [&](int y, int pictureRow, double x) {
    if (y < 0 || y >= height) return;
    double* out = &channels[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
    std::fill(out, out + static_cast<size_t>(width) * 3, 0.0);
    for (int k = 0; k < picture.width; ++k) {
      const uint8_t* p = &picture.rgba[(static_cast<size_t>(pictureRow) * static_cast<size_t>(picture.width) + k) * 4];
      const double from = x + k;
      for (int d = static_cast<int>(std::floor(from)); d <= static_cast<int>(std::floor(from)) + 1; ++d) {
        if (d < 0 || d >= width) continue;
        const double share = std::max(0.0, std::min(from + 1.0, d + 1.0) - std::max(from, static_cast<double>(d)));
        for (int c = 0; c < 3; ++c) out[static_cast<size_t>(d) * 3 + c] += share * p[c];
      }
    }
  };
  const int top = RoundHalfEven(state.top);
  for (int r = 0; r < rows; ++r) place(top + r, r, state.left);
  for (const MirrorLine& line : MirrorLines(state.left, state.top, state.height, rows, state.mirrorSlant, state.phase,
                                            waveSize)) {
    // Row i of the upside-down copy is row rows - 1 - i of the picture.
    place(line.PixelY(), rows - 1 - line.sourceRow, line.x);
  }
  return channels;
}

// The first pixel where the screen and the expectation differ by more than
// the rounding of the blend, as text; empty when there is none.
std::string FirstDifference(const Screen& screen, const std::vector<double>& expected) {
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const uint32_t p = screen.At(x, y);
      const int got[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                          static_cast<int>(p & 0xFF)};
      for (int c = 0; c < 3; ++c) {
        const double want = expected[(static_cast<size_t>(y) * static_cast<size_t>(screen.width) + x) * 3 + c];
        if (std::fabs(got[c] - want) > 1.01) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + ": " +
                 std::to_string(got[c]) + " instead of " + std::to_string(want);
        }
      }
    }
  }
  return "";
}

TEST(FrameComposer, EveryPixelIsWhereTheGeometryPutsIt) {
  struct Case {
    const char* name;
    int width, height;
    SlideDirection direction;
    double w0, h0;
    float left;   // the picture's place, fractions and all
    float slant;  // the mirror's lean
    float phase;
    int waveSize;
    double shownHeight = 0;  // 0: two thirds of the screen
  };
  const Case cases[] = {
      {"1024x768 gliding right, a quarter pixel in", 1024, 768, SlideDirection::kRightwards, 800, 600, 100.25f,
       -120.0f, 37.5f, 20},
      {"1024x768, half a pixel: equal weights", 1024, 768, SlideDirection::kRightwards, 800, 600, 10.5f, 0.0f, 0.0f,
       0},
      {"1280x1024 gliding left, partly beyond the right edge", 1280, 1024, SlideDirection::kLeftwards, 1600, 1200,
       900.7f, 400.0f, 10.0f, 50},
      {"1280x1024, partly beyond the left edge, leaning hard", 1280, 1024, SlideDirection::kRightwards, 1600, 1200,
       -300.3f, -640.0f, 0.0f, 0},
      {"1280x800 gliding left, rippled", 1280, 800, SlideDirection::kLeftwards, 640, 480, 333.9f, 150.0f, 71.25f, 80},
      {"1280x800 gliding right, just entering", 1280, 800, SlideDirection::kRightwards, 640, 480, -710.2f, -640.0f,
       3.0f, 20},
      {"a picture taller than the mirror area: cut off at the top and bottom", 640, 480,
       SlideDirection::kRightwards, 200, 400, 215.6f, 30.0f, 5.0f, 30, 400.0},
      {"wholly beyond the screen", 640, 480, SlideDirection::kLeftwards, 400, 300, 640.0f, 320.0f, 0.0f, 20},
  };
  for (const Case& c : cases) {
    Show show = Placed(c.width, c.height, c.direction, c.w0, c.h0, c.shownHeight);
    show.state.left = c.left;
    show.state.mirrorSlant = c.slant;
    show.state.phase = c.phase;
    const MemoryImage mirror = MakeMirrorImage(show.picture);
    Screen screen(c.width, c.height);
    // Something stale in the buffer: the first frame draws all of it.
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0xFFFFFFu);
    FrameComposer composer;
    const auto& changed = composer.Compose(screen.Frame(), show.state, &mirror, c.waveSize);
    EXPECT_EQ(FirstDifference(screen, ExpectedChannels(show.state, show.picture, c.waveSize, c.width, c.height)), "")
        << c.name;
    ASSERT_EQ(changed.size(), 1u) << c.name;
    EXPECT_EQ(changed.front(), (PixelRect{0, 0, c.width, c.height})) << c.name;
  }
}

TEST(FrameComposer, OnePixelStripesStayPureRowsAt1280x1024) {
  // 1024 is no multiple of 3: the picture is 682.67 rows high and its top
  // lies a fraction above the screen's.
  Show show = Placed(1280, 1024, SlideDirection::kRightwards, 1536, 1024);
  ASSERT_EQ(show.picture.height, 683);
  ASSERT_NE(show.state.top, 0.0f);
  const uint32_t red = 0xFF0000;
  const uint32_t blue = 0x0000FF;
  for (int y = 0; y < show.picture.height; ++y) {
    for (int x = 0; x < show.picture.width; ++x) {
      uint8_t* p = &show.picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(show.picture.width) + x) * 4];
      p[0] = y % 2 == 0 ? 255 : 0;
      p[1] = 0;
      p[2] = y % 2 == 0 ? 0 : 255;
      p[3] = 255;
    }
  }
  const MemoryImage mirror = MakeMirrorImage(show.picture);
  Screen screen(1280, 1024);
  FrameComposer composer;
  const MotionSettings motion{10, 20, 100};
  show.state.left = 100.0f;
  for (int frame = 0; frame < 5; ++frame) {
    composer.Compose(screen.Frame(), show.state, &mirror, 20);
    const int top = PictureTopRow(show.state);
    for (int y = 0; y < 1024; ++y) {
      // Each row holds one stripe colour only, dimmed where it is blended
      // with black along its ends, never mixed with the stripe above or below.
      bool reds = false;
      bool blues = false;
      for (int x = 0; x < 1280; ++x) {
        const uint32_t p = screen.At(x, y);
        reds = reds || (p & red) != 0;
        blues = blues || (p & blue) != 0;
        ASSERT_EQ(p & 0x00FF00u, 0u) << "row " << y;
      }
      ASSERT_FALSE(reds && blues) << "row " << y << " mixes two stripes, frame " << frame;
      if (y >= top && y < top + 683) {
        EXPECT_EQ(reds, (y - top) % 2 == 0) << "picture row " << y - top << " on screen row " << y;
      }
    }
    StepFrame(show.state, motion, 1.37);
  }
}

// Every pixel that differs between two frames lies in one of the rectangles.
void ExpectCovered(const std::vector<uint32_t>& before, const Screen& after, const std::vector<PixelRect>& rects,
                   int frame) {
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (before[static_cast<size_t>(y) * static_cast<size_t>(after.width) + x] == after.At(x, y)) continue;
      const bool covered = std::any_of(rects.begin(), rects.end(), [x, y](const PixelRect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      });
      ASSERT_TRUE(covered) << "pixel " << x << "," << y << " changed outside every rectangle, frame " << frame;
    }
  }
}

TEST(FrameComposer, DrawingOnlyWhatChangedGivesTheSameFramesAsDrawingAll) {
  for (const auto direction : {SlideDirection::kRightwards, SlideDirection::kLeftwards}) {
    Show show = Placed(320, 240, direction, 300, 200);
    MemoryImage mirror = MakeMirrorImage(show.picture);
    const MotionSettings motion{60, 30, 300};
    Screen incremental(320, 240);
    FrameComposer composer;
    size_t largest = 0;
    for (int frame = 0; frame < 240; ++frame) {
      const std::vector<uint32_t> before = incremental.pixels;
      // Now and then a frame without a picture (a load that failed), and a
      // new picture of another size.
      const MemoryImage* shown = frame % 97 == 50 ? nullptr : &mirror;
      const auto& rects = composer.Compose(incremental.Frame(), show.state, shown, motion.waveSize);
      Screen whole(320, 240);
      FrameComposer fresh;
      fresh.Compose(whole.Frame(), show.state, shown, motion.waveSize);
      ASSERT_EQ(incremental.pixels, whole.pixels) << "frame " << frame;
      ExpectCovered(before, incremental, rects, frame);
      size_t area = 0;
      for (const PixelRect& r : rects) area += static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
      if (frame > 0) largest = std::max(largest, area);
      if (StepFrame(show.state, motion, 1.0 + 0.37 * (frame % 3))) {
        const int height = 150 + frame % 40;
        show.picture = Pattern(height * 3 / 2, height);
        PlaceNewPicture(show.state, height * 1.5, height);
        mirror = MakeMirrorImage(show.picture);
      }
    }
    // The changed part is reported, not the whole screen every time.
    EXPECT_LT(largest, 320u * 240u);
  }
}

TEST(FrameComposer, AfterInvalidateTheWholeFrameIsDrawnAgain) {
  Show show = Placed(320, 240, SlideDirection::kRightwards, 300, 200);
  show.state.left = 40.5f;
  const MemoryImage mirror = MakeMirrorImage(show.picture);
  Screen screen(320, 240);
  FrameComposer composer;
  composer.Compose(screen.Frame(), show.state, &mirror, 20);
  const std::vector<uint32_t> drawn = screen.pixels;
  // The screen lost its content (an exposure, a new buffer).
  std::fill(screen.pixels.begin(), screen.pixels.end(), 0x123456u);
  composer.Invalidate();
  const auto& rects = composer.Compose(screen.Frame(), show.state, &mirror, 20);
  EXPECT_EQ(screen.pixels, drawn);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects.front(), (PixelRect{0, 0, 320, 240}));
  // A buffer of another size is drawn whole, too.
  Screen larger(400, 300);
  EXPECT_EQ(composer.Compose(larger.Frame(), show.state, &mirror, 20).front(), (PixelRect{0, 0, 400, 300}));
}

TEST(FrameComposer, ABufferWithPaddedRowsIsDrawnRowByRow) {
  Show show = Placed(100, 60, SlideDirection::kRightwards, 60, 40);
  show.state.left = 20.25f;
  const MemoryImage mirror = MakeMirrorImage(show.picture);
  Screen packed(100, 60);
  FrameComposer().Compose(packed.Frame(), show.state, &mirror, 10);
  // Rows of 128 pixels of which 100 are the screen's, as a window system may
  // lay them out; the padding is never written.
  std::vector<uint32_t> padded(128 * 60, 0xABCDEFu);
  FrameComposer().Compose(PixelFrame{padded.data(), 100, 60, 128}, show.state, &mirror, 10);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint32_t p = padded[static_cast<size_t>(y) * 128 + x];
      ASSERT_EQ(p, x < 100 ? packed.At(x, y) : 0xABCDEFu) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace saver
