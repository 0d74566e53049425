// The single-instance rule of the Windows build under Wine: while a window
// captioned "Pelmora_Main" or "Pelmoraの設定" exists, every start ends at
// once. In a Japanese locale the captions are looked for with FindWindowA in
// code page 932; in a Western one the dialog's caption cannot be written in
// the ANSI code page and FindWindowW must find it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "toolkit/testing/wine_session.h"

namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptionShown;
using toolkit::testing::WaitUntil;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Every mode ends at once, with status 0, and opens none of the windows it
// would (the one of `caption` is there already).
void ExpectEveryModeRefused(WineSession& wine, const WindowsProgramFolder& folder, const std::string& caption) {
  for (const char* mode : {"/s", "/c", "/p", "/a 0"}) {
    auto second = wine.Start(folder.Program(), {mode});
    ASSERT_TRUE(second->WaitForExit(20s)) << mode << " did not end";
    EXPECT_EQ(second->ExitStatus(), 0) << mode;
    for (const std::string other : {"Pelmora_Main", "Pelmoraの設定", "Preview Window"}) {
      if (other != caption) {
        EXPECT_FALSE(CaptionShown(other)) << mode << " opened " << other;
      }
    }
  }
}

TEST(SingleInstanceWineTest, AWindowWithEitherCaptionRefusesEveryModeInEitherLocale) {
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    for (const std::string caption : {"Pelmora_Main", "Pelmoraの設定"}) {
      SCOPED_TRACE(std::string(locale) + " " + caption);
      WineSession wine(640, 480, locale);
      WindowsProgramFolder folder;
      auto window = wine.Start(WineSession::BuildFolder() + "/caption_window.exe", {Hex(caption)});
      ASSERT_TRUE(WaitUntil([&] { return CaptionShown(caption); }, 20s)) << "the caption window did not open";
      ExpectEveryModeRefused(wine, folder, caption);
    }
  }
}

TEST(SingleInstanceWineTest, ARunningShowRefusesASecondShowAndTheDialog) {
  WineSession wine(640, 480);
  WindowsProgramFolder folder;
  auto show = wine.Start(folder.Program(), {"/s"});
  ASSERT_TRUE(WaitUntil([] { return CaptionShown("Pelmora_Main"); }, 20s)) << "the show did not open";
  auto second = wine.Start(folder.Program(), {"/s"});
  ASSERT_TRUE(second->WaitForExit(20s)) << "a second show did not end";
  EXPECT_EQ(second->ExitStatus(), 0);
  auto dialog = wine.Start(folder.Program(), {"/c"});
  ASSERT_TRUE(dialog->WaitForExit(20s)) << "the dialog opened beside the show";
  EXPECT_FALSE(CaptionShown("Pelmoraの設定"));
  EXPECT_FALSE(show->Exited()) << "the first show ended";
}

}  // namespace

namespace {

// Wine is of the NT family, where the system owns the screen-saver password.
TEST(PasswordWineTest, OnTheNtFamilyThePasswordChangeShowsNothingAndEnds) {
  WineSession wine(640, 480);
  WindowsProgramFolder folder;
  auto change = wine.Start(folder.Program(), {"/a", "1234"});
  ASSERT_TRUE(change->WaitForExit(20s));
  EXPECT_EQ(change->ExitStatus(), 0);
  for (const std::string caption : {"Pelmora_Main", "Pelmoraの設定", "Preview Window"}) {
    EXPECT_FALSE(CaptionShown(caption)) << caption;
  }
}

}  // namespace
