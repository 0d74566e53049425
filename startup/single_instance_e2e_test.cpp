// A second start beside a running show or an open settings dialog ends at
// once, found by the windows' captions on the real window system: written
// once, run on each build through its driver (startup/testing/instance_driver.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/testing/instance_driver.h"

namespace startup::testing {
namespace {

const std::vector<std::string> kCaptions = {"Pelmora_Main", "Pelmoraの設定"};

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::unique_ptr<InstanceDriver> driver_ = MakeInstanceDriver();
};

// Every mode ends at once, with status 0, and opens none of the windows it
// would (the one of the caption is there already).
TEST_F(SingleInstanceTest, AWindowWithEitherCaptionRefusesEveryMode) {
  for (const std::string& locale : driver_->Locales()) {
    for (const std::string& caption : kCaptions) {
      SCOPED_TRACE(locale + " " + caption);
      driver_->Begin(locale);
      ASSERT_TRUE(driver_->OpenCaptionWindow(caption)) << "the caption window did not open";
      for (const std::vector<std::string>& mode :
           std::vector<std::vector<std::string>>{{"/s"}, {"/c"}, {"/p", "0"}, {"/a", "0"}, {}}) {
        const std::string named = mode.empty() ? "(nothing)" : mode[0];
        auto second = driver_->Start(mode);
        ASSERT_TRUE(second->WaitForExit(driver_->Patience())) << named << " did not end";
        EXPECT_EQ(second->ExitStatus(), 0) << named;
        for (const std::string other : {"Pelmora_Main", "Pelmoraの設定", "Preview Window"}) {
          if (other != caption) {
            EXPECT_FALSE(driver_->CaptionShown(other)) << named << " opened " << other;
          }
        }
      }
    }
  }
}

TEST_F(SingleInstanceTest, ARunningShowRefusesASecondShowAndTheDialog) {
  driver_->Begin(driver_->Locales().front());
  auto show = driver_->Start({"/s"});
  ASSERT_TRUE(toolkit::testing::WaitUntil([&] { return driver_->CaptionShown("Pelmora_Main"); }, driver_->Patience()))
      << "the show did not open";
  auto second = driver_->Start({"/s"});
  ASSERT_TRUE(second->WaitForExit(driver_->Patience())) << "a second show did not end";
  EXPECT_EQ(second->ExitStatus(), 0);
  auto dialog = driver_->Start({"/c"});
  ASSERT_TRUE(dialog->WaitForExit(driver_->Patience())) << "the dialog opened beside the show";
  EXPECT_EQ(dialog->ExitStatus(), 0);
  EXPECT_FALSE(driver_->CaptionShown("Pelmoraの設定"));
  EXPECT_FALSE(show->Exited()) << "the first show ended";
}

}  // namespace
}  // namespace startup::testing
