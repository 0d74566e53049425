#include "toolkit/wayland_scale.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

TEST(WaylandScaleTest, AFullscreenSurfaceIsDrawnAtItsOutputsPixelSizeAtEveryCommonScale) {
  const struct {
    double scale;
    int scale120;
    int logicalWidth;
    int logicalHeight;
    bool viewport;
    SurfaceScaling want;
  } kCases[] = {
      // A 1920 x 1080 output at each scale a desktop offers.
      {1.0, 120, 1920, 1080, true, {1920, 1080, 1, 0, 0}},
      {1.25, 150, 1536, 864, true, {1920, 1080, 1, 1536, 864}},
      {1.5, 180, 1280, 720, true, {1920, 1080, 1, 1280, 720}},
      // 1920 / 1.75 is no whole number: the compositor's logical size is
      // rounded, and the buffer is that scaled and rounded again.
      {1.75, 210, 1097, 617, true, {1920, 1080, 1, 1097, 617}},
      {2.0, 240, 960, 540, true, {1920, 1080, 2, 0, 0}},
      // A 2560 x 1600 output.
      {1.25, 150, 2048, 1280, true, {2560, 1600, 1, 2048, 1280}},
      {1.5, 180, 1707, 1067, true, {2561, 1601, 1, 1707, 1067}},
      {1.75, 210, 1463, 914, true, {2560, 1600, 1, 1463, 914}},
      {2.0, 240, 1280, 800, true, {2560, 1600, 2, 0, 0}},
      // Without a viewport a fractional scale is drawn at the integer one
      // below it, and the compositor scales the rest.
      {1.5, 180, 1280, 720, false, {1280, 720, 1, 0, 0}},
      {2.25, 270, 960, 540, false, {1920, 1080, 2, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.scale << (c.viewport ? "" : " without a viewport") << ", " << c.logicalWidth
                                    << "x" << c.logicalHeight);
    const SurfaceScaling got = ScaleSurface(c.logicalWidth, c.logicalHeight, c.scale120, c.viewport, 0, 0);
    EXPECT_EQ(got.bufferWidth, c.want.bufferWidth);
    EXPECT_EQ(got.bufferHeight, c.want.bufferHeight);
    EXPECT_EQ(got.bufferScale, c.want.bufferScale);
    EXPECT_EQ(got.destinationWidth, c.want.destinationWidth);
    EXPECT_EQ(got.destinationHeight, c.want.destinationHeight);
  }
}

TEST(WaylandScaleTest, WithoutAConfiguredSizeTheOutputsPixelsAreTheBuffer) {
  // The viewport's destination is then the buffer at the scale.
  SurfaceScaling got = ScaleSurface(0, 0, 180, true, 1920, 1080);
  EXPECT_EQ(got.bufferWidth, 1920);
  EXPECT_EQ(got.bufferHeight, 1080);
  EXPECT_EQ(got.destinationWidth, 1280);
  EXPECT_EQ(got.destinationHeight, 720);
  // An odd pixel size under an integer scale of 2: a buffer scale that does
  // not divide it is no buffer scale the protocol allows.
  got = ScaleSurface(0, 0, 240, true, 1921, 1080);
  EXPECT_EQ(got.bufferScale, 1);
  EXPECT_EQ(got.bufferWidth, 1921);
  // Nothing known at all, and scales below 1.
  got = ScaleSurface(0, 0, 150, true, 0, 0);
  EXPECT_EQ(got.bufferWidth, 0);
  EXPECT_EQ(got.bufferHeight, 0);
  got = ScaleSurface(800, 600, 0, true, 0, 0);
  EXPECT_EQ(got.bufferWidth, 800);
  EXPECT_EQ(got.bufferScale, 1);
  EXPECT_EQ(got.destinationWidth, 0);
}

}  // namespace
}  // namespace toolkit
