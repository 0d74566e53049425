// The X11 presenter on a real server: only the named rectangles reach the
// window, a window on another screen of the display is drawn on its own
// screen, and a window that has gone makes presenting fail without a wait.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <string>

#include "toolkit/frame_presenter.h"
#include "toolkit/testing/x_session.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

class X11FramePresenterTest : public ::testing::Test {
 protected:
  explicit X11FramePresenterTest(std::vector<std::string> xvfbArguments = {})
      : server_(320, 240, std::move(xvfbArguments)) {}
  void SetUp() override {
    display_ = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // A white window of another client, as a screen-saver host's would be.
  Window MakeWindow(int screen, int width, int height) {
    const Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                              WhitePixel(display_, screen));
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }

  static void Fill(const PixelFrame& frame, uint32_t colour) {
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) frame.Row(y)[x] = colour;
    }
  }

  // How many pixels of the window have `colour` inside and outside `rect`.
  static std::pair<int, int> Count(const testing::Image& shot, uint32_t colour, const PixelRect& rect) {
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        if (shot.At(x, y) != colour) continue;
        const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
        (in ? inside : outside) += 1;
      }
    }
    return {inside, outside};
  }

  testing::XvfbServer server_;
  Display* display_ = nullptr;
};

TEST_F(X11FramePresenterTest, OnlyTheNamedRectanglesReachTheWindow) {
  const Window window = MakeWindow(0, 200, 100);
  auto presenter = CreateX11FramePresenter(window);
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(presenter->Resize(200, 100));
  const PixelFrame frame = presenter->Frame();
  ASSERT_EQ(frame.width, 200);
  ASSERT_EQ(frame.height, 100);
  EXPECT_EQ(frame.Row(99)[199], 0u) << "a new buffer is black";
  Fill(frame, kRed);

  struct Case {
    PixelRect put;
    PixelRect seen;  // what of it lies on the window
  };
  const Case cases[] = {
      {{20, 10, 30, 40}, {20, 10, 30, 40}},
      {{190, 90, 50, 50}, {190, 90, 10, 10}},  // beyond the buffer: cut off
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(presenter->Present({c.put}));
    EXPECT_TRUE(presenter->WaitUntilShown(2s));
    const testing::Image shot = testing::CaptureScreen(window);
    ASSERT_EQ(shot.width, 200);
    EXPECT_EQ(Count(shot, kRed, c.seen), std::make_pair(c.seen.width * c.seen.height, 0));
    // Black the window again for the next case.
    XClearWindow(display_, window);
    XSync(display_, False);
  }
  // Nothing named, nothing sent and nothing to wait for.
  EXPECT_TRUE(presenter->Present({}));
  EXPECT_TRUE(presenter->WaitUntilShown(0ms));
}

class TwoScreenPresenterTest : public X11FramePresenterTest {
 protected:
  TwoScreenPresenterTest() : X11FramePresenterTest({"-screen", "1", "400x300x24"}) {}
};

TEST_F(TwoScreenPresenterTest, AWindowOnAnotherScreenIsDrawnThere) {
  ASSERT_EQ(ScreenCount(display_), 2);
  // $DISPLAY names screen 0; the window lies on screen 1.
  const Window window = MakeWindow(1, 120, 80);
  auto presenter = CreateX11FramePresenter(window);
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(presenter->Resize(120, 80));
  Fill(presenter->Frame(), kRed);
  ASSERT_TRUE(presenter->Present({PixelRect{0, 0, 120, 80}}));
  EXPECT_TRUE(presenter->WaitUntilShown(2s));
  const testing::Image shot = testing::CaptureScreen(window);
  EXPECT_EQ(Count(shot, kRed, PixelRect{0, 0, 120, 80}).first, 120 * 80);
}

TEST_F(X11FramePresenterTest, AWindowThatHasGoneOnlyMakesPresentingFail) {
  EXPECT_EQ(CreateX11FramePresenter(0x7FFFFF), nullptr) << "no such window";

  const Window window = MakeWindow(0, 100, 100);
  auto presenter = CreateX11FramePresenter(window);
  ASSERT_NE(presenter, nullptr);
  ASSERT_TRUE(presenter->Resize(100, 100));
  XDestroyWindow(display_, window);
  XSync(display_, False);
  // The server answers the put with an error at once: no waiting for the limit.
  const auto start = std::chrono::steady_clock::now();
  presenter->Present({PixelRect{0, 0, 100, 100}});
  EXPECT_TRUE(presenter->WaitUntilShown(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // And the presenter still works on: a new size, another frame.
  EXPECT_TRUE(presenter->Resize(50, 50));
  presenter->Present({PixelRect{0, 0, 50, 50}});
  EXPECT_TRUE(presenter->WaitUntilShown(5s));
}

}  // namespace
}  // namespace toolkit
