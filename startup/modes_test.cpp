/*
 * Starts the program through Main with parsed command lines and checks which mode it picks, which
 * window function it opens and what settings, music and picture order arrive there. Fakes stand in
 * for the window finder, system services, pointer and random numbers, while the settings file is a
 * real one in a temporary folder. The fixture's Run gives each start a fresh ProgramState and
 * recorder, but the fakes and the settings file last for the whole test, so a test that starts
 * twice must clear or rewrite them itself.
 */
#include "startup/modes.h"

#include <gtest/gtest.h>

#include <optional>

#include "toolkit/testing/fakes.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/text_encoding.h"

namespace startup {
namespace {

using toolkit::testing::FakePointer;
using toolkit::testing::FakeSystemServices;
using toolkit::testing::FakeWindowFinder;
using toolkit::testing::ScriptedRandom;
using toolkit::testing::TempFolder;

// Opens nothing: each function notes its name and returns 0 at once. The state is copied field by
// field during the call, so a test sees what Main had prepared by the time the window opened.
class RecordingWindows final : public ModeWindows {
 public:
  std::vector<std::string> opened;
  // Empty until RunShow sets it, so comparing it with a mode also proves that a show was opened.
  std::optional<saver::ShowMode> mode;
  unsigned long hostWindow = 0;
  // Stays -1 when no window received the state; RunPreview gets only its argument and cannot
  // record a speed.
  int16_t slideSpeedSeen = -1;
  std::vector<int32_t> orderSeen;
  // The music each window was handed.
  int16_t bgmKindSeen = -1;
  std::string bgmFileSeen;

  int RunPreview(const std::string& windowArgument) override {
    opened.push_back("preview " + windowArgument);
    return 0;
  }
  int RunSettingsDialog(ProgramState& state) override {
    opened.push_back("dialog");
    slideSpeedSeen = state.Settings.SlideSpeed;
    bgmKindSeen = state.Settings.BgmKind;
    bgmFileSeen = state.Settings.BgmFile;
    return 0;
  }
  int RunShow(ProgramState& state, saver::ShowMode shown, unsigned long window) override {
    opened.push_back("show");
    mode = shown;
    hostWindow = window;
    slideSpeedSeen = state.Settings.SlideSpeed;
    orderSeen = state.ShowOrder;
    bgmKindSeen = state.Settings.BgmKind;
    bgmFileSeen = state.Settings.BgmFile;
    return 0;
  }
};

class MainTest : public ::testing::Test {
 protected:
  // Replaces the state and the recorder first, so nothing seen in an earlier start can satisfy a
  // later check. It gives ParseCommandLine no second value; tests that need one call Main
  // themselves.
  MainResult Run(const std::vector<std::string>& arguments) {
    state_ = ProgramState{};
    windows_ = RecordingWindows{};
    return Main(ParseCommandLine(arguments, std::nullopt), platform_, windows_, state_);
  }
  // The settings file is kept in code page 932 while the literals here are UTF-8, so without the
  // conversion the Japanese keys would not match.
  void WriteSettings(const std::string& text) { folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932(text)); }

  TempFolder folder_;
  FakeWindowFinder finder_;
  FakeSystemServices system_;
  FakePointer pointer_;
  ScriptedRandom random_;
  // Must stay below the folder and the fakes: members are built in the order they are declared,
  // and this initializer already uses them all.
  Platform platform_{finder_, toolkit::RealFileSystem(), system_, pointer_, random_, folder_ / "Pelmora.ini"};
  RecordingWindows windows_;
  ProgramState state_;
};

TEST_F(MainTest, TheModeTable) {
  // 9 can come only from this file: a fresh ProgramState holds 0, and loading without a settings
  // file leaves 5.
  WriteSettings("[Section]\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 9\r\n");
  // The second character decides: "xs" starts the show just as "/s" does, while "s" alone has no
  // second character and selects no mode.
  struct Case {
    std::vector<std::string> arguments;
    Outcome outcome;
    std::vector<std::string> opened;
    int16_t slideSpeed;  // -1: settings not loaded
  } const cases[] = {
      {{"/p", "1234"}, Outcome::kPreview, {"preview 1234"}, -1},
      {{"/P:99"}, Outcome::kPreview, {"preview 99"}, -1},
      {{"/c"}, Outcome::kDialogClosed, {"dialog"}, 9},
      {{"/c:1234"}, Outcome::kDialogClosed, {"dialog"}, 9},
      {{"/s"}, Outcome::kShow, {"show"}, 9},
      {{"-S"}, Outcome::kShow, {"show"}, 9},
      {{"xs"}, Outcome::kShow, {"show"}, 9},
      {{}, Outcome::kShow, {"show"}, 9},
      {{"/a", "77"}, Outcome::kPasswordChanged, {}, -1},
      {{"/x"}, Outcome::kNoMode, {}, -1},
      {{"s"}, Outcome::kNoMode, {}, -1},
  };
  for (const auto& c : cases) {
    const auto result = Run(c.arguments);
    const std::string label = c.arguments.empty() ? "(empty)" : c.arguments[0];
    EXPECT_EQ(result.outcome, c.outcome) << label;
    EXPECT_EQ(windows_.opened, c.opened) << label;
    // Rows with -1 open no window that receives the state, so the recorder has no speed to
    // compare. The state itself is still checked below, where "/a", "/x" and "s" must have loaded
    // the 9.
    if (c.slideSpeed >= 0) {
      EXPECT_EQ(windows_.slideSpeedSeen, c.slideSpeed) << label;
    }
    // The settings are loaded in every mode but the preview.
    EXPECT_EQ(state_.Settings.SlideSpeed, c.outcome == Outcome::kPreview ? 0 : 9) << label;
  }
}

TEST_F(MainTest, ASecondStartEndsAtOnceInEveryMode) {
  for (const char* caption : {kSaverCaption, kDialogCaption}) {
    // Replaces the whole set, so each caption has to stop the start on its own.
    finder_.captions = {caption};
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/p", "1"}, {"/s"}, {"/c"}, {}}) {
      const auto result = Run(arguments);
      EXPECT_EQ(result.outcome, Outcome::kAlreadyRunning) << caption;
      EXPECT_TRUE(windows_.opened.empty());
      // A load would be noticed although this test writes no settings file, because it would leave
      // 5 here.
      EXPECT_EQ(state_.Settings.SlideSpeed, 0);  // nothing loaded either
    }
  }
  // Spelled out instead of using the constant, so that a changed window title fails here. The fake
  // keeps every question asked, and the front one is from the very first start.
  EXPECT_EQ(finder_.asked.front(), "Pelmora_Main");
}

TEST_F(MainTest, OnlyTheSaverSwitchHidesThePointerAndSetsTheRunningMark) {
  Run({"/s"});
  // One entry only: the pointer is hidden, and Main does not show it again before it returns.
  EXPECT_EQ(pointer_.calls, (std::vector<bool>{false}));
  EXPECT_EQ(system_.calls, (std::vector<std::string>{"SetScreenSaverRunning -1"}));
  EXPECT_EQ(windows_.mode, saver::ShowMode::kScreenSaver);
  // The letter alone decides, in either case and after any first character.
  Run({"-S"});
  EXPECT_EQ(windows_.mode, saver::ShowMode::kScreenSaver);

  // The fakes outlive Run, so the calls of the two saver starts have to go before an empty list
  // can mean anything.
  pointer_.calls.clear();
  system_.calls.clear();
  Run({});
  EXPECT_TRUE(pointer_.calls.empty());
  EXPECT_TRUE(system_.calls.empty());
  EXPECT_EQ(windows_.mode, saver::ShowMode::kPlain);
}

TEST_F(MainTest, TheShowOrderIsMadeOnlyWhenThereArePicturesAndFromASeededGenerator) {
  // No settings file yet, hence no folder and no pictures: the order stays empty and the generator
  // is not even seeded.
  Run({"/s"});
  EXPECT_TRUE(windows_.orderSeen.empty());
  EXPECT_EQ(random_.seeded, 0);

  folder_.Write("pics/a.jpg");
  folder_.Write("pics/b.jpg");
  WriteSettings("[Section]\r\n画像ﾁｪﾝｼﾞ= 1\r\n画像のﾌｫﾙﾀﾞ=" + folder_ / "pics" + "\r\n");
  // Fixed draws make the shuffle repeatable: two pictures with 0.9 and then 0.0 give 2, 1 behind a
  // leading 0.
  random_.draws = {0.9, 0.0};
  Run({"/s"});
  EXPECT_EQ(windows_.orderSeen, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(random_.seeded, 1);
}

// A music file on an unplugged drive: the show plays nothing, and the dialog
// shows (and saves) the file as it was chosen.
TEST_F(MainTest, OnlyTheShowLeavesOutAMusicFileThatCannotBeReached) {
  // Only the path is made up here; the file is first written at the end of the test.
  const std::string gone = folder_ / "unplugged/song.mp3";
  WriteSettings("[Section]\r\nBGM区分= 2\r\nBGMﾌｧｲﾙ=" + gone + "\r\n");
  Run({"/c"});
  EXPECT_EQ(windows_.bgmKindSeen, 2);
  EXPECT_EQ(windows_.bgmFileSeen, gone);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/s"}, {}, {"--root"}}) {
    SCOPED_TRACE(arguments.empty() ? "" : arguments[0]);
    // Resets by hand what Run would reset, because these starts pass a second value to
    // ParseCommandLine.
    state_ = ProgramState{};
    windows_ = RecordingWindows{};
    Main(ParseCommandLine(arguments, "0x400009"), platform_, windows_, state_);
    EXPECT_EQ(windows_.opened, (std::vector<std::string>{"show"}));
    EXPECT_EQ(windows_.bgmKindSeen, 0);
    EXPECT_EQ(windows_.bgmFileSeen, "");
  }
  // Plugged in again, it plays.
  folder_.Write("unplugged/song.mp3");
  // The settings file was not rewritten in between, so this also shows that the earlier shows left
  // the chosen music in it.
  Run({"/s"});
  EXPECT_EQ(windows_.bgmKindSeen, 2);
  EXPECT_EQ(windows_.bgmFileSeen, gone);
}

TEST_F(MainTest, ThePasswordChangeIsOfferedOnlyOutsideTheNtFamily) {
  Run({"/a", "77"});
  // The fake reports the NT family unless told otherwise, so the platform is asked for and nothing
  // follows.
  EXPECT_EQ(system_.calls, (std::vector<std::string>{"PlatformId"}));

  // Blanks around the number are dropped, so " 78 " gives 78. An argument that is missing or not
  // wholly a number gives 0: "12ab" does not become 12.
  struct Case {
    std::vector<std::string> arguments;
    std::string call;
  } const cases[] = {
      {{"/a", "77"}, "ChangePassword 77"},
      {{"/a", " 78 "}, "ChangePassword 78"},
      {{"/a:"}, "ChangePassword 0"},
      {{"/a", "12ab"}, "ChangePassword 0"},
  };
  for (const auto& c : cases) {
    for (const std::optional<uint32_t> id : {std::optional<uint32_t>(1), std::optional<uint32_t>()}) {
      system_.platformId = id;  // the 95 family, or a version that cannot be read
      system_.calls.clear();
      Run(c.arguments);
      EXPECT_EQ(system_.calls, (std::vector<std::string>{"PlatformId", c.call}));
    }
  }
}

TEST_F(MainTest, AScreenSaverHostRunsTheShowAsForAnEmptyCommandLineInItsWindow) {
  auto commandLine = ParseCommandLine({"--window-id", "0x400007"}, std::nullopt);
  Main(commandLine, platform_, windows_, state_);
  EXPECT_EQ(windows_.opened, (std::vector<std::string>{"show"}));
  EXPECT_EQ(windows_.mode, saver::ShowMode::kPlain);
  EXPECT_EQ(windows_.hostWindow, 0x400007UL);
  // The value that loading leaves without a settings file; 0 would mean that a hosted show skipped
  // the load.
  EXPECT_EQ(state_.Settings.SlideSpeed, 5);
  EXPECT_TRUE(pointer_.calls.empty());
  EXPECT_TRUE(system_.calls.empty());
}

TEST_F(MainTest, AHostedShowRunsBesideTheDialogAndBesideOtherShows) {
  for (const std::set<std::string>& captions :
       {std::set<std::string>{kDialogCaption}, {kSaverCaption}, {kSaverCaption, kDialogCaption}}) {
    finder_.captions = captions;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--root"}, {"--window-id", "0x400007"}, {"--root", "--window-id", "77"}}) {
      windows_ = RecordingWindows{};
      const auto result = Main(ParseCommandLine(arguments, "0x400009"), platform_, windows_, state_);
      EXPECT_EQ(result.outcome, Outcome::kShow) << arguments[0] << " beside " << *captions.begin();
      EXPECT_EQ(windows_.opened, (std::vector<std::string>{"show"}));
    }
  }
  // The standalone modes keep the single-instance rule beside the same windows.
  EXPECT_EQ(Run({"/s"}).outcome, Outcome::kAlreadyRunning);
}

// The flag reads backwards: false sends -1, which marks the saver as running, and true sends 0.
TEST(SetSaverRunning, TakesItsFlagInverted) {
  FakeSystemServices system;
  SetSaverRunning(system, false);
  SetSaverRunning(system, true);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"SetScreenSaverRunning -1", "SetScreenSaverRunning 0"}));
  system.platformId = 2;
  EXPECT_TRUE(IsWindowsNT(system));
  system.platformId = 1;
  EXPECT_FALSE(IsWindowsNT(system));
  // A version that cannot be read counts as not NT, which is why the password change above is
  // still offered for it.
  system.platformId.reset();
  EXPECT_FALSE(IsWindowsNT(system));
}

}  // namespace
}  // namespace startup
