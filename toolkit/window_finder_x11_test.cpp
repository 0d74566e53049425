// The single-instance test must find a caption wherever a window manager put
// the window, by its UTF-8 name or, lacking one, by its plain name.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include "toolkit/testing/x_session.h"
#include "toolkit/window_finder.h"

namespace toolkit {
namespace {

class X11WindowFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  Window MakeWindow(Window parent) {
    const Window window = XCreateSimpleWindow(display_, parent, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display_, window);
    return window;
  }
  void SetUtf8Name(Window window, const std::string& name) {
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    XSync(display_, False);
  }

  testing::XvfbServer server_;
  Display* display_ = nullptr;
};

TEST_F(X11WindowFinderTest, FindsUtf8CaptionsAtAnyDepthAndOnlyExactOnes) {
  // A frame window as a window manager would make, with the client inside.
  const Window frame = MakeWindow(DefaultRootWindow(display_));
  const Window client = MakeWindow(frame);
  SetUtf8Name(client, "Pelmoraの設定");

  EXPECT_TRUE(X11WindowFinder().CaptionExists("Pelmoraの設定"));
  EXPECT_FALSE(X11WindowFinder().CaptionExists("Pelmora"));
  EXPECT_FALSE(X11WindowFinder().CaptionExists("Pelmora_Main"));
}

TEST_F(X11WindowFinderTest, FallsBackToThePlainWindowName) {
  const Window window = MakeWindow(DefaultRootWindow(display_));
  XStoreName(display_, window, "Pelmora_Main");
  XSync(display_, False);
  EXPECT_TRUE(X11WindowFinder().CaptionExists("Pelmora_Main"));
}

TEST(X11WindowFinderWithoutDisplay, AnswersNo) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("DISPLAY", ":4095", 1);
  EXPECT_FALSE(X11WindowFinder().CaptionExists("Pelmora_Main"));
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
}

}  // namespace
}  // namespace toolkit
