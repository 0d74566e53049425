// The show of the Windows build (Pelmora.scr /s) under Wine, on an Xvfb of
// its own: what ends it and what does not, and the screen it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "toolkit/testing/wine_session.h"

namespace saver {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptionShown;
using toolkit::testing::WaitUntil;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

int Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return toolkit::testing::RunCommand(argv);
}

class ShowWineTest : public ::testing::Test {
 protected:
  // Settings for a quick, checkable show of the BMP pictures in the picture
  // folder, in order.
  void WriteSettings(int slideSpeed = 10, int waveSize = 0, int waveSpeed = 0) const {
    const std::map<std::string, std::string> values = {
        {"画像ﾁｪﾝｼﾞ", "0"},
        {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", std::to_string(slideSpeed)},
        {"波のｻｲｽﾞ", std::to_string(waveSize)},
        {"波のｽﾋﾟｰﾄﾞ", std::to_string(waveSpeed)},
        {"画像種類_0", "1"},
        {"画像種類_1", "0"},
        {"画像種類_2", "0"},
        {"画像種類_3", "0"},
        {"画像のﾌｫﾙﾀﾞ", WineSession::WindowsPath(folder_.Pictures())},
        {"BGM区分", "0"},
    };
    for (const auto& [key, value] : values) {
      ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, value, folder_.SettingsFile()));
    }
  }

  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) {
    auto show = wine_.Start(folder_.Program(), arguments);
    EXPECT_TRUE(WaitUntil([] { return CaptionShown("Pelmora_Main"); }, 20s)) << "the saver window did not appear";
    // The window takes input once Wine has mapped and focused it.
    std::this_thread::sleep_for(500ms);
    return show;
  }

  WineSession wine_{640, 480};
  WindowsProgramFolder folder_;
};

TEST_F(ShowWineTest, AKeyEnds) {
  WriteSettings();
  auto show = Start({"/s"});
  EXPECT_FALSE(show->WaitForExit(300ms));
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a key did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
  EXPECT_FALSE(CaptionShown("Pelmora_Main"));
}

TEST_F(ShowWineTest, AClickEnds) {
  WriteSettings();
  auto show = Start({"/s"});
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a click did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowWineTest, OnlyADiagonalMovementEndsTheScreenSaver) {
  WriteSettings();
  Xdotool({"mousemove", "100", "100"});
  auto show = Start({"/s"});
  for (const char* x : {"300", "600", "50"}) {
    Xdotool({"mousemove", x, "100"});
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement along one axis ended the show";
  Xdotool({"mousemove", "51", "101"});
  ASSERT_TRUE(show->WaitForExit(10s)) << "a diagonal movement did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowWineTest, WithoutACommandLineMovementsAreIgnoredButAKeyEnds) {
  WriteSettings();
  Xdotool({"mousemove", "100", "100"});
  auto show = Start({});
  for (const char* xy : {"300", "400", "200"}) {
    Xdotool({"mousemove", xy, xy});
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement ended a show started without a command line";
  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

}  // namespace
}  // namespace saver
