// The Windows build's show driver: Pelmora.scr copied into a folder of its
// own, under Wine on an Xvfb of its own (toolkit/testing/wine_session.h).
#include <gtest/gtest.h>

#include <thread>

#include "saver/testing/show_driver.h"
#include "toolkit/testing/wine_session.h"

namespace saver::testing {
namespace {

using namespace std::chrono_literals;

class WineShowDriver final : public ShowDriver {
 public:
  WineShowDriver(int width, int height) : wine_(width, height) {}

  std::string SettingsFile() const override { return folder_.SettingsFile(); }
  std::string Pictures() const override { return folder_.Pictures(); }
  std::string ProgramPath(const std::string& path) const override {
    return toolkit::testing::WineSession::WindowsPath(path);
  }
  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) override {
    auto show = wine_.Start(folder_.Program(), arguments);
    EXPECT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 20s))
        << "the saver window did not appear";
    // The window takes input once Wine has mapped and focused it.
    std::this_thread::sleep_for(500ms);
    return show;
  }
  std::chrono::milliseconds EndLimit() const override { return 10s; }
  std::chrono::milliseconds PointerLag() const override { return 5s; }
  std::string ScreenshotPrefix() const override { return "wine_show"; }
  // Wine sets the X screen's mode when a program changes the display
  // settings, among the modes the screen's output offers.
  bool ChangeResolution(int width, int height) override {
    if (!AddScreenMode(width, height, false)) return false;
    auto change = wine_.Start(toolkit::testing::WineSession::BuildFolder() + "/change_resolution.exe",
                              {std::to_string(width), std::to_string(height)});
    return change->WaitForExit(20s) && change->ExitStatus() == 0;
  }

 private:
  toolkit::testing::WineSession wine_;
  toolkit::testing::WindowsProgramFolder folder_;
};

}  // namespace

std::unique_ptr<ShowDriver> MakeShowDriver(int width, int height) {
  return std::make_unique<WineShowDriver>(width, height);
}

}  // namespace saver::testing
