// The password change of the Windows build under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "toolkit/testing/wine_session.h"

namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptionShown;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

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
