// The show in a screen-saver host's window, as XScreenSaver and xsecurelock
// treat it: they send one SIGTERM and destroy their window a moment later,
// resize their settings preview as they please, and start one process per X
// screen with DISPLAY naming that screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "saver/testing/host_testing.h"
#include "toolkit/testing/x_session.h"

namespace saver {
namespace {

using namespace std::chrono_literals;
using testing::ForeignWindow;
using testing::Geometry;
using testing::HostedShowFolder;
using toolkit::testing::XvfbServer;

// A hosted show ends on SIGTERM by that signal, as the host expects of its
// display modes (ChildProcess: 128 + the signal).
constexpr int kEndedBySigterm = 128 + SIGTERM;

// The race of the host's exit: SIGTERM, then the window gone 0 to 30 ms
// later, on a full-HD screen. Whatever the window does, the show ends at once
// by the host's signal (bench/host_exit_bench runs it many times).
TEST(HostedShowExit, SigtermThenTheWindowGoneEndsByTheSignal) {
  XvfbServer xvfb(1920, 1080);
  HostedShowFolder folder;
  for (const int delayMs : {0, 5, 10, 15, 20, 25, 30}) {
    ForeignWindow host(1920, 1080);
    auto show = testing::StartShow(folder, {"--root"}, host.HexId());
    ASSERT_TRUE(testing::WaitForPicture(host.Id())) << "no show in the host's window";
    show->Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    host.Destroy();
    ASSERT_TRUE(show->WaitForExit(3s)) << "the show hung after SIGTERM with the window gone after " << delayMs
                                       << " ms";
    EXPECT_EQ(show->ExitStatus(), kEndedBySigterm) << "window gone after " << delayMs << " ms";
  }
}

// A server that answers nothing (stopped, or busy with another client)
// does not keep the show from ending on SIGTERM: nothing on the way out
// waits for the server.
TEST(HostedShowExit, SigtermEndsTheShowWhileTheServerAnswersNothing) {
  XvfbServer xvfb(1920, 1080);
  HostedShowFolder folder;
  for (const int afterMs : {0, 70, 150}) {
    ForeignWindow host(1920, 1080);
    auto show = testing::StartShow(folder, {"--root"}, host.HexId());
    ASSERT_TRUE(testing::WaitForPicture(host.Id()));
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    ::kill(xvfb.Pid(), SIGSTOP);
    show->Signal(SIGTERM);
    const bool ended = show->WaitForExit(3s);
    ::kill(xvfb.Pid(), SIGCONT);
    ASSERT_TRUE(ended) << "the show waited for the stopped server";
    EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
  }
}

// XScreenSaver's settings preview resizes its window as its dialog changes.
// The show fills the host's window at the host's size, wherever the host
// itself stands: the picture takes two thirds of the height from the top
// row, and a window of the show inside the host, if any, lies at the host's
// top-left corner at the host's size.
TEST(HostedShowGeometry, TheShowKeepsToTheHostWindowThroughResizesAndMoves) {
  XvfbServer xvfb(1280, 900);
  HostedShowFolder folder;
  ForeignWindow host(640, 400, 10, 10);
  auto show = testing::StartShow(folder, {"--window-id", host.HexId()});
  ASSERT_TRUE(testing::WaitForPicture(host.Id()));
  struct Step {
    const char* what;
    int x, y, width, height;
  } const steps[] = {
      {"grown", 10, 10, 800, 500},
      {"moved", 215, 245, 800, 500},
      {"shrunk", 215, 245, 796, 447},
      {"grown again", 215, 245, 900, 560},
      {"moved and shrunk", 40, 30, 500, 300},
  };
  for (const Step& step : steps) {
    host.Move(step.x, step.y);
    host.Resize(step.width, step.height);
    std::optional<std::pair<int, int>> rows;
    EXPECT_TRUE(toolkit::testing::WaitUntil(
        [&] {
          rows = testing::LitRows(host.Id());
          return rows && rows->first == 0 && rows->second >= step.height * 2 / 3 - 1;
        },
        5s))
        << step.what << ": in a host of " << step.width << "x" << step.height << " the show covers rows "
        << (rows ? rows->first : -1) << " to " << (rows ? rows->second : -1);
    const auto child = host.FirstChild();
    if (child) {
      EXPECT_EQ(*child, (Geometry{0, 0, step.width, step.height}))
          << step.what << ": the show's window is at " << child->x << "," << child->y << " " << child->width << "x"
          << child->height << ", not at 0,0 " << step.width << "x" << step.height;
    }
  }
  // The host paints its window over: the show draws all of it again.
  host.Clear();
  EXPECT_TRUE(toolkit::testing::WaitUntil([&] { return testing::WhitePixels(host.Id()) == 0; }, 3s))
      << testing::WhitePixels(host.Id()) << " pixels of the host's background still show";
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(3s));
  EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
}

// Two X screens (not one screen over two monitors): the process the host
// starts for the second has DISPLAY=:N.1 and draws in the window it was given
// there, or on that screen's root, and puts nothing on the first screen.
TEST(HostedShowScreens, AProcessForTheSecondScreenDrawsThere) {
  XvfbServer xvfb(800, 600, {"-screen", "1", "640x480x24"});
  HostedShowFolder folder;
  testing::PaintRootWhite(0);
  testing::PaintRootWhite(1);
  const std::map<std::string, std::string> secondScreen{{"DISPLAY", xvfb.Display() + ".1"}};
  const int topLevels = testing::TopLevelWindows(0);
  {
    ForeignWindow host(400, 300, 20, 20, 1);
    auto show = testing::StartShow(folder, {"--root"}, host.HexId(), secondScreen);
    EXPECT_TRUE(testing::WaitForPicture(host.Id())) << "no show in the host's window on screen 1";
    EXPECT_EQ(testing::TopLevelWindows(0), topLevels) << "a window of the show appeared on screen 0";
    EXPECT_EQ(testing::LitPixels(testing::RootWindowOf(0)), 0) << "the show drew on screen 0";
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(3s));
    EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
  }
  auto show = testing::StartShow(folder, {"--root"}, "", secondScreen);
  EXPECT_TRUE(testing::WaitForPicture(testing::RootWindowOf(1))) << "no show on the root of screen 1";
  EXPECT_EQ(testing::TopLevelWindows(0), topLevels);
  EXPECT_EQ(testing::LitPixels(testing::RootWindowOf(0)), 0) << "the show drew on screen 0";
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(3s));
  EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
}

}  // namespace
}  // namespace saver
