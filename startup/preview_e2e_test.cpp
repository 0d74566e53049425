// The preview mode's scenarios, once for both builds: each runs against the
// driver of the build its test program drives (startup/testing/
// preview_driver.h): the Linux program on a real X server with host windows
// made by Xlib, or the Windows program under Wine inside a small host
// program. Screenshots are compared pixel by pixel with the decoded still.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "startup/testing/preview_driver.h"

namespace startup::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::WaitUntil;

class PreviewTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(driver_->Problems(), ""); }

  // Skips the rest of a scenario the driver cannot take part in, saying why.
  bool Can(Ability ability) {
    const std::string why = driver_->Cannot(ability);
    if (!why.empty()) std::printf("[ SKIPPED PART ] %s\n", why.c_str());
    return why.empty();
  }
  std::chrono::milliseconds Patience() const { return driver_->Patience(); }

  std::unique_ptr<PreviewDriver> driver_ = MakePreviewDriver();
};

TEST_F(PreviewTest, FillsTheHostWithThePictureAndEndsWhenTheHostIsDestroyed) {
  struct Case {
    int width;
    int height;
    int depth;
  };
  // Exactly the picture's size, larger (black around it), smaller (cut off),
  // and a host with an alpha channel, where the picture must be opaque.
  for (const Case c : {Case{152, 112, 24}, Case{320, 200, 24}, Case{100, 60, 24}, Case{200, 130, 32}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
    if (c.depth == 32 && !Can(Ability::kHostWithAlpha)) continue;
    const std::string host = driver_->MakeHost(c.width, c.height, c.depth);
    ASSERT_NE(host, "") << "no host";
    const auto preview = driver_->StartPreview({"/p", host});
    EXPECT_EQ(driver_->WaitForPreviewInHost(c.width, c.height), "");
    EXPECT_FALSE(preview->WaitForExit(200ms)) << "the preview ended while its host was there";
    driver_->DestroyHost();
    ASSERT_TRUE(preview->WaitForExit(Patience())) << "the preview outlived its host";
    EXPECT_EQ(preview->ExitStatus(), 0);
  }
}

// Only the letter selects the mode; the window number starts at the fourth
// character, blanks before it are skipped and anything after it ignored.
TEST_F(PreviewTest, ReadsTheWindowArgumentLeniently) {
  struct Case {
    std::vector<std::string> arguments;  // "#" stands for the host's number, "0x#" for it in hex
    bool blanks = false;                 // an argument begins with blanks
  };
  for (const Case& c : {Case{{"/p", "0x#"}}, Case{{"-P", "  #"}, true}, Case{{"/p:#"}}, Case{{"xp", "#junk", "more"}}}) {
    if (c.blanks && !Can(Ability::kBlanksInArgument)) continue;
    const std::string host = driver_->MakeHost(152, 112);
    ASSERT_NE(host, "") << "no host";
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", std::stoul(host));
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      if (const auto at = argument.find("0x#"); at != std::string::npos) argument.replace(at + 2, 1, hex);
      if (const auto at = argument.find('#'); at != std::string::npos) argument.replace(at, 1, host);
      arguments.push_back(argument);
    }
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    const auto preview = driver_->StartPreview(arguments);
    EXPECT_EQ(driver_->WaitForPreviewInHost(152, 112), "");
    driver_->DestroyHost();
    ASSERT_TRUE(preview->WaitForExit(Patience())) << "the preview outlived its host";
    EXPECT_EQ(preview->ExitStatus(), 0);
  }
}

// The preview's window goes another way than with its host (the host takes
// it away, or it is destroyed in a crash of the host's toolkit): the preview
// ends all the same.
TEST_F(PreviewTest, EndsWhenItsWindowIsDestroyed) {
  if (!Can(Ability::kDestroyThePreviewWindow)) return;
  const std::string host = driver_->MakeHost(152, 112);
  ASSERT_NE(host, "") << "no host";
  const auto preview = driver_->StartPreview({"/p", host});
  ASSERT_EQ(driver_->WaitForPreviewInHost(152, 112), "");
  driver_->DestroyPreviewWindow();
  ASSERT_TRUE(preview->WaitForExit(Patience())) << "the preview outlived its window";
  EXPECT_EQ(preview->ExitStatus(), 0);
  driver_->DestroyHost();
}

TEST_F(PreviewTest, FollowsTheHostWhenItIsResized) {
  const std::string host = driver_->MakeHost(100, 60);
  ASSERT_NE(host, "") << "no host";
  const auto preview = driver_->StartPreview({"/p", host});
  ASSERT_EQ(driver_->WaitForPreviewInHost(100, 60), "");
  driver_->ResizeHost(260, 180);
  EXPECT_EQ(driver_->WaitForPreviewInHost(260, 180), "");
  driver_->ResizeHost(120, 70);
  EXPECT_EQ(driver_->WaitForPreviewInHost(120, 70), "");
  driver_->DestroyHost();
  ASSERT_TRUE(preview->WaitForExit(Patience()));
  EXPECT_EQ(preview->ExitStatus(), 0);
}

// A settings file that cannot be read without blocking: a FIFO nobody
// writes to. Opening it to read would hang before anything is drawn.
TEST_F(PreviewTest, DoesNotReadTheSettingsFile) {
  if (!Can(Ability::kUnreadableSettingsFile)) return;
  const std::string host = driver_->MakeHost(200, 150);
  ASSERT_NE(host, "") << "no host";
  const auto preview = driver_->StartPreview({"/p", host}, PreviewDriver::Start::kUnreadableSettings);
  EXPECT_EQ(driver_->WaitForPreviewInHost(200, 150), "");
  driver_->DestroyHost();
  ASSERT_TRUE(preview->WaitForExit(Patience()));
  EXPECT_EQ(preview->ExitStatus(), 0);
}

// Nothing to draw in: the preview would wait unseen for a window that never
// comes, so it ends at once and says so.
TEST_F(PreviewTest, AHostThatDoesNotExistOrNoDisplayEndsAtOnceWithAFailure) {
  {
    const auto preview = driver_->StartPreview({"/p", driver_->NumberOfNoWindow()});
    ASSERT_TRUE(preview->WaitForExit(Patience()));
    EXPECT_EQ(preview->ExitStatus(), 1);
  }
  if (!Can(Ability::kNoDisplay)) return;
  const std::string gone = driver_->NumberOfNoWindow();
  for (const std::string& window : {gone, std::string()}) {
    SCOPED_TRACE("no display, /p " + window);
    const auto preview = driver_->StartPreview({"/p", window}, PreviewDriver::Start::kNoDisplay);
    ASSERT_TRUE(preview->WaitForExit(Patience()));
    EXPECT_EQ(preview->ExitStatus(), 1);
  }
}

// Without a host (no number, or 0) the preview opens a small window of its
// own; the pointer passing over it does nothing, a key ends it, and so does
// the close box.
TEST_F(PreviewTest, WithoutAHostAWindowOfItsOwnThatAKeyOrTheCloseBoxEnds) {
  struct Case {
    std::vector<std::string> arguments;
    bool byKey;
  };
  for (const Case& c : {Case{{"/p"}, true}, Case{{"/p", "0"}, true}, Case{{"/p"}, false}}) {
    SCOPED_TRACE(std::to_string(c.arguments.size()) + (c.byKey ? " key" : " close box"));
    const auto preview = driver_->StartPreview(c.arguments);
    EXPECT_EQ(driver_->WaitForOwnWindow(), "");
    driver_->MovePointerOverOwnWindow();
    EXPECT_FALSE(preview->WaitForExit(300ms)) << "the pointer ended the preview";
    if (c.byKey) {
      driver_->PressKeyInOwnWindow();
    } else {
      driver_->CloseOwnWindow();
    }
    ASSERT_TRUE(preview->WaitForExit(Patience())) << (c.byKey ? "a key" : "the close box") << " did not end it";
    EXPECT_EQ(preview->ExitStatus(), 0);
    // The server tears the window down when it sees the connection close,
    // a moment after the process has gone.
    EXPECT_TRUE(WaitUntil([&] { return driver_->OwnWindowGone(); }, Patience()));
  }
}

}  // namespace
}  // namespace startup::testing
