// The Wayland screens against a real compositor: a headless sway with two
// outputs of different sizes, screenshots taken by grim and compared pixel by
// pixel (the seat's input: saver/show_input_wayland_test.cpp).
#include "toolkit/wayland_screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "toolkit/testing/sway_session.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;
using testing::Image;
using testing::SwaySession;

constexpr uint32_t kEmptyOutput = 0x3F3F3F;  // what sway shows where no surface is

class WaylandScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = std::make_unique<SwaySession>(800, 600);
    second_ = sway_->AddOutput(640, 480);
    ASSERT_EQ(second_, "HEADLESS-2");
  }

  std::unique_ptr<WaylandScreens> OpenScreens(const std::string& pictureOutput = "") {
    auto screens = ConnectWaylandScreens(2s);
    EXPECT_NE(screens, nullptr);
    if (!screens) return nullptr;
    EXPECT_TRUE(screens->Open(Roles(*screens, pictureOutput), 2s));
    return screens;
  }

  // What a shell asks for: the picture on the output named `picture`, or on
  // the first, the others black.
  static std::vector<WaylandSurfaceRole> Roles(const WaylandScreens& screens, const std::string& picture) {
    const auto outputs = screens.Outputs();
    size_t chosen = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].name == picture) chosen = i;
    }
    std::vector<WaylandSurfaceRole> roles(outputs.size(), WaylandSurfaceRole::kBlack);
    if (!roles.empty()) roles[chosen] = WaylandSurfaceRole::kPicture;
    return roles;
  }

  // Lets the compositor's news in while `condition` does not hold, at most
  // `limit`.
  static bool PumpUntil(WaylandScreens& screens, const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      screens.Wait(10ms);
    }
    return true;
  }

  // The screenshot of `output` once it equals `want` (the compositor shows a
  // commit at its next frame), or the last one taken.
  Image ShotOnceEqual(WaylandScreens& screens, const std::string& output,
                      const std::function<bool(const Image&)>& want) {
    Image shot;
    PumpUntil(
        screens,
        [&] {
          shot = sway_->Screenshot(output);
          return want(shot);
        },
        5s);
    return shot;
  }

  static bool AllOf(const Image& shot, uint32_t colour) {
    if (shot.pixels.empty()) return false;
    for (const uint32_t p : shot.pixels) {
      if (p != colour) return false;
    }
    return true;
  }

  std::unique_ptr<SwaySession> sway_;
  std::string second_;
};

// A frame whose every pixel differs from its neighbours'.
void DrawPattern(const PixelFrame& frame, uint32_t seed) {
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      frame.Row(y)[x] = ((x * 7 + seed) & 0xFF) << 16 | ((y * 5 + seed) & 0xFF) << 8 | ((x + y + seed) & 0xFF);
    }
  }
}

bool Equal(const Image& shot, const PixelFrame& frame) {
  if (shot.width != frame.width || shot.height != frame.height) return false;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (shot.At(x, y) != (frame.Row(y)[x] & 0xFFFFFF)) return false;
    }
  }
  return true;
}

// Where a screenshot first differs from the frame, for the failure message.
std::string FirstDifference(const Image& shot, const PixelFrame& frame) {
  if (shot.width != frame.width || shot.height != frame.height) {
    return "the shot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (shot.At(x, y) != (frame.Row(y)[x] & 0xFFFFFF)) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d the screen shows %06x, the frame %06x", x, y, shot.At(x, y),
                      frame.Row(y)[x] & 0xFFFFFF);
        return text;
      }
    }
  }
  return "none";
}

TEST_F(WaylandScreensTest, PictureOnTheFirstOutputAtItsPixelSizeTheOthersBlack) {
  auto screens = OpenScreens();
  ASSERT_NE(screens, nullptr);
  EXPECT_EQ(screens->Width(), 800);
  EXPECT_EQ(screens->Height(), 600);
  EXPECT_EQ(screens->PictureOutput(), "HEADLESS-1");
  ASSERT_EQ(screens->Outputs().size(), 2u);
  // Black on both before any frame.
  EXPECT_TRUE(AllOf(ShotOnceEqual(*screens, "HEADLESS-1", [](const Image& s) { return AllOf(s, 0); }), 0));
  EXPECT_TRUE(AllOf(ShotOnceEqual(*screens, second_, [](const Image& s) { return AllOf(s, 0); }), 0));

  FramePresenter* presenter = screens->Presenter();
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(presenter->Resize(screens->Width(), screens->Height()));
  const PixelFrame frame = presenter->Frame();
  DrawPattern(frame, 0);
  ASSERT_TRUE(presenter->Present({PixelRect{0, 0, frame.width, frame.height}}));
  const Image shot = ShotOnceEqual(*screens, "HEADLESS-1", [&](const Image& s) { return Equal(s, frame); });
  EXPECT_TRUE(Equal(shot, frame)) << FirstDifference(shot, frame);
  EXPECT_TRUE(AllOf(sway_->Screenshot(second_), 0));
}

// Every frame names only what changed; each buffer is brought up to date
// with the frames it missed, so the screen equals the frame in memory
// whichever buffer the compositor shows.
TEST_F(WaylandScreensTest, OnlyChangedRectanglesAndTheScreenStillEqualsTheFrame) {
  auto screens = OpenScreens();
  ASSERT_NE(screens, nullptr);
  FramePresenter* presenter = screens->Presenter();
  ASSERT_TRUE(presenter->Resize(screens->Width(), screens->Height()));
  const PixelFrame frame = presenter->Frame();
  DrawPattern(frame, 0);
  ASSERT_TRUE(presenter->Present({PixelRect{0, 0, frame.width, frame.height}}));
  for (int step = 1; step <= 12; ++step) {
    ASSERT_TRUE(presenter->WaitUntilShown(100ms));
    const PixelRect rect{step * 50, step * 30, 120, 90};
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width; ++x) frame.Row(y)[x] = 0x102030u * static_cast<uint32_t>(step);
    }
    // Rectangles partly outside the buffer are cut to it.
    ASSERT_TRUE(presenter->Present({rect, PixelRect{-10, -10, 5, 5}, PixelRect{790, 590, 50, 50}}));
  }
  const Image shot = ShotOnceEqual(*screens, "HEADLESS-1", [&](const Image& s) { return Equal(s, frame); });
  EXPECT_TRUE(Equal(shot, frame)) << FirstDifference(shot, frame);
}

// On an output of scale 2 the buffer still has the output's own pixels: the
// screenshot is the frame, pixel for pixel, none doubled.
TEST_F(WaylandScreensTest, AScaledOutputGetsABufferOfItsOwnPixelSize) {
  ASSERT_EQ(sway_->Message({"output", second_, "scale", "2"}), 0);
  auto screens = OpenScreens(second_);
  ASSERT_NE(screens, nullptr);
  EXPECT_EQ(screens->Width(), 640);
  EXPECT_EQ(screens->Height(), 480);
  FramePresenter* presenter = screens->Presenter();
  ASSERT_NE(presenter, nullptr);
  const PixelFrame frame = presenter->Frame();
  ASSERT_EQ(frame.width, 640);
  DrawPattern(frame, 3);
  ASSERT_TRUE(presenter->Present({PixelRect{0, 0, frame.width, frame.height}}));
  const Image shot = ShotOnceEqual(*screens, second_, [&](const Image& s) { return Equal(s, frame); });
  EXPECT_TRUE(Equal(shot, frame)) << FirstDifference(shot, frame);
}

TEST_F(WaylandScreensTest, TheOutputNamedTakesThePictureAndAnUnknownNameTheFirst) {
  {
    auto screens = OpenScreens(second_);
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->PictureOutput(), second_);
    EXPECT_EQ(screens->Width(), 640);
    EXPECT_EQ(screens->Height(), 480);
  }
  auto screens = OpenScreens("NO-SUCH-OUTPUT");
  ASSERT_NE(screens, nullptr);
  EXPECT_EQ(screens->PictureOutput(), "HEADLESS-1");
}

TEST_F(WaylandScreensTest, AnOutputAddedWhileOpenTurnsBlack) {
  auto screens = OpenScreens();
  ASSERT_NE(screens, nullptr);
  const std::string third = sway_->AddOutput(320, 240);
  ASSERT_FALSE(third.empty());
  // Told of the new output, the shell asks for a black toplevel on it.
  ASSERT_TRUE(PumpUntil(*screens, [&] { return screens->TakeOutputsChanged() && screens->Outputs().size() == 3; }));
  screens->Arrange(Roles(*screens, screens->PictureOutput()));
  const Image shot = ShotOnceEqual(*screens, third, [](const Image& s) { return AllOf(s, 0); });
  EXPECT_TRUE(AllOf(shot, 0)) << "the added output shows " << (shot.pixels.empty() ? 0 : shot.pixels[0]);
  EXPECT_EQ(screens->Outputs().size(), 3u);
  EXPECT_NE(kEmptyOutput, 0u);
}

TEST_F(WaylandScreensTest, ACompositorKilledIsLostAndNoWaitOutlastsItsLimit) {
  auto screens = OpenScreens();
  ASSERT_NE(screens, nullptr);
  FramePresenter* presenter = screens->Presenter();
  ASSERT_TRUE(presenter->Resize(screens->Width(), screens->Height()));
  ASSERT_TRUE(presenter->Present({PixelRect{0, 0, 10, 10}}));
  sway_->Kill();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil(*screens, [&] { return screens->Lost(); }, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(presenter->Present({PixelRect{0, 0, 10, 10}}));
  EXPECT_FALSE(presenter->WaitUntilShown(100ms));
}

TEST(WaylandScreensConnect, NoCompositorIsNull) {
  setenv("WAYLAND_DISPLAY", "pelmora-no-such-socket", 1);
  EXPECT_EQ(ConnectWaylandScreens(500ms), nullptr);
  unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace toolkit
