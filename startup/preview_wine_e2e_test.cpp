// The preview of the Windows build (Pelmora.scr /p HWND) under Wine, on an
// Xvfb of its own, inside the window of a small host program built with the
// same toolchain.
//
// Wine does not show what a process paints into a child of another
// process's window (it paints to a surface no one presents), so inside the
// host the tests check what the host itself sees: its child window, where
// it lies, its size and its end. The pixels are checked, exactly, in the
// preview's window of its own, which Wine shows like any other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "startup/preview_picture.h"
#include "toolkit/testing/wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::Image;
using toolkit::testing::WaitUntil;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

// Whether the built-in picture stands somewhere on the screen; "" when it
// does, else how near it came. As Windows decodes it: its JPEG decoder
// rounds a few pixels one step apart from libjpeg's (under Wine, one pixel
// in 17024 by one step of green), so a channel may differ by one.
bool Alike(uint32_t a, uint32_t b) {
  using toolkit::testing::Blue;
  using toolkit::testing::Green;
  using toolkit::testing::Red;
  return std::abs(Red(a) - Red(b)) <= 1 && std::abs(Green(a) - Green(b)) <= 1 && std::abs(Blue(a) - Blue(b)) <= 1;
}

std::string FindPicture(const Image& shot) {
  const startup::PreviewPicture& picture = startup::BuiltInPreviewPicture();
  if (picture.width == 0) return "no built-in picture";
  int best = -1;
  std::string bestText = "nowhere";
  for (int top = 0; top + picture.height <= shot.height; ++top) {
    for (int left = 0; left + picture.width <= shot.width; ++left) {
      if (!Alike(shot.At(left, top), picture.At(0, 0))) continue;
      int same = 0;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) same += Alike(shot.At(left + x, top + y), picture.At(x, y)) ? 1 : 0;
      }
      if (same == picture.width * picture.height) return "";
      if (same > best) {
        best = same;
        bestText = "at best " + std::to_string(same) + " pixels alike at (" + std::to_string(left) + ", " +
                   std::to_string(top) + ")";
        for (int y = 0; y < picture.height; ++y) {
          for (int x = 0; x < picture.width; ++x) {
            if (!Alike(shot.At(left + x, top + y), picture.At(x, y))) {
              char text[80];
              std::snprintf(text, sizeof text, "; (%d, %d) is %06x, not %06x", x, y, shot.At(left + x, top + y),
                            picture.At(x, y));
              bestText += text;
              y = picture.height;
              break;
            }
          }
        }
      }
    }
  }
  return bestText;
}

class PreviewWineTest : public ::testing::Test {
 protected:
  // Starts the host with a monitor window of width x height and returns its
  // handle as the host wrote it (empty when it did not).
  std::string StartHost(int width, int height) {
    host_ = wine_.Start(WineSession::BuildFolder() + "/preview_host.exe",
                        {WineSession::WindowsPath(HandleFile()), std::to_string(width), std::to_string(height)});
    std::string handle;
    WaitUntil(
        [&] {
          std::ifstream(HandleFile()) >> handle;
          return !handle.empty();
        },
        30s);
    return handle;
  }

  void TellHost(const std::string& what, const std::string& text = "") const {
    std::ofstream(HandleFile() + "." + what) << text;
  }

  // The host's report of the windows inside its monitor window.
  std::string Children() const {
    std::ifstream file(HandleFile() + ".children");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool ChildrenAre(const std::string& expected) {
    return WaitUntil([&] { return Children() == expected; }, 20s);
  }

  std::string HandleFile() const { return folder_.Root() + "/host-handle"; }

  WineSession wine_{640, 480};
  WindowsProgramFolder folder_;
  std::unique_ptr<ChildProcess> host_;
};

TEST_F(PreviewWineTest, CoversTheHostFollowsItAndEndsWhenItIsDestroyed) {
  const std::string handle = StartHost(152, 112);
  ASSERT_FALSE(handle.empty()) << "the host did not start";
  auto preview = wine_.Start(folder_.Program(), {"/p", handle});
  EXPECT_TRUE(ChildrenAre("Preview Window|0 0 152 112|1\n")) << Children();
  TellHost("resize", "250 160");
  EXPECT_TRUE(ChildrenAre("Preview Window|0 0 250 160|1\n")) << Children();
  TellHost("resize", "100 60");
  EXPECT_TRUE(ChildrenAre("Preview Window|0 0 100 60|1\n")) << Children();

  EXPECT_FALSE(preview->WaitForExit(200ms)) << "the preview ended while its host was there";
  TellHost("destroy");
  ASSERT_TRUE(preview->WaitForExit(10s)) << "the preview outlived its host window";
  EXPECT_EQ(preview->ExitStatus(), 0);
}

TEST_F(PreviewWineTest, WithoutAHostItsOwnWindowShowsThePictureUntilAKey) {
  auto preview = wine_.Start(folder_.Program(), {"/p"});
  unsigned long window = 0;
  ASSERT_TRUE(WaitUntil([&] { return (window = toolkit::testing::FindWindowByCaption("Preview Window")) != 0; }, 20s));
  std::string where = "nothing captured";
  WaitUntil(
      [&] {
        where = FindPicture(CaptureScreen());
        return where.empty();
      },
      20s);
  EXPECT_EQ(where, "") << "the built-in picture is not in the preview window";
  if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) {
    CaptureScreen().SavePpm(std::string(folder) + "/wine_preview.ppm");
  }
  EXPECT_FALSE(preview->WaitForExit(200ms));
  // Keys go to the window under the pointer (there is no window manager).
  EXPECT_EQ(toolkit::testing::RunCommand({"xdotool", "mousemove", "--window", std::to_string(window), "20", "40"}), 0);
  EXPECT_FALSE(preview->WaitForExit(300ms)) << "the pointer ended the preview";
  EXPECT_EQ(toolkit::testing::RunCommand({"xdotool", "key", "space"}), 0);
  ASSERT_TRUE(preview->WaitForExit(10s)) << "a key did not end the preview";
  EXPECT_EQ(preview->ExitStatus(), 0);
}

TEST_F(PreviewWineTest, AHandleThatNamesNoWindowEndsAtOnceWithAFailure) {
  auto preview = wine_.Start(folder_.Program(), {"/p", "123456789"});
  ASSERT_TRUE(preview->WaitForExit(20s));
  EXPECT_EQ(preview->ExitStatus(), 1);
}

}  // namespace
