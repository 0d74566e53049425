// A second start beside a running show or an open settings dialog ends at
// once, found by the windows' captions on the real X server.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <filesystem>

#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::TempFolder;
using toolkit::testing::XvfbServer;

// Gives each test its own X server and a private copy of the program with a minimal settings file.
// folder_ must stay declared before binary_, whose initializer uses it.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(PELMORA_BINARY, binary_);
    folder_.Write("Pelmora.ini", "[Section]\r\n");
  }
  std::map<std::string, std::string> Environment() const {
    return {{"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", server_.Display()}};
  }

  XvfbServer server_;
  TempFolder folder_;
  std::string binary_ = folder_ / "pelmora";
};

// The windows belong to the test's own X connection, not to the program, so it is the caption that
// makes each start end.
TEST_F(SingleInstanceTest, AWindowWithEitherCaptionRefusesEveryMode) {
  Display* display = XOpenDisplay(server_.Display().c_str());
  ASSERT_NE(display, nullptr);
  for (const std::string caption : {"Pelmora_Main", "Pelmoraの設定"}) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
    // The caption is stored as UTF-8 in units of 8 bits, so the length is a count of bytes, not
    // characters.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XMapWindow(display, window);
    // Xlib buffers requests; without this the program could start before the server knows the
    // window.
    XSync(display, False);
    for (const char* mode : {"/s", "/c", "/p"}) {
      ChildProcess second({binary_, mode, "0"}, Environment());
      ASSERT_TRUE(second.WaitForExit(3s)) << caption << " " << mode;
      EXPECT_EQ(second.ExitStatus(), 0);
    }
    // The window goes before the next round, so each caption is tested alone.
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  XCloseDisplay(display);
}

TEST_F(SingleInstanceTest, ARunningShowRefusesASecondStart) {
  ChildProcess show({binary_, "/s"}, Environment());
  // The second start must wait for the show's window, or it could find no caption and open the
  // dialog.
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 10s));
  ChildProcess second({binary_, "/c"}, Environment());
  ASSERT_TRUE(second.WaitForExit(3s));
  EXPECT_FALSE(toolkit::testing::CaptionShown("Pelmoraの設定"));
  EXPECT_FALSE(show.Exited());
}

}  // namespace
