/*
 * Runs whole command lines through an interpreter whose two drivers hand out logging devices
 * instead of real ones. Drivers and devices write to one shared log, so a test can check which
 * calls arrived, with what arguments and in what order. The fixture's Send presets the reply,
 * which lets a test tell an untouched reply from an empty one.
 */
#include "music/mci_interpreter.h"

#include <gtest/gtest.h>

#include <vector>

namespace music {
namespace {

// A device that logs what it is asked and answers from fields.
class LoggingDevice final : public MciDevice {
 public:
  LoggingDevice(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  // Logging from the destructor makes the moment visible at which the interpreter lets go of a
  // device.
  ~LoggingDevice() override { log_.push_back(name_ + " closed"); }
  uint32_t Play(const std::optional<std::string>& from, const std::optional<std::string>& to) override {
    // A missing position is logged as "-", so "play 0 -" means from 0 with no end.
    log_.push_back(name_ + " play " + from.value_or("-") + " " + to.value_or("-"));
    return kMciOk;
  }
  uint32_t Stop() override {
    log_.push_back(name_ + " stop");
    return kMciOk;
  }
  uint32_t Status(MciStatusItem item, std::optional<int> track, std::string& reply) override {
    log_.push_back(name_ + " status " + std::to_string(static_cast<int>(item)) + " " +
                   (track ? std::to_string(*track) : "-"));
    // One item fails on purpose, so that a test can provoke an error from the device itself after
    // a successful parse.
    if (item == MciStatusItem::kCurrentTrack) return kMciDeviceNotReady;
    reply = "stopped";
    return kMciOk;
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class MciInterpreterTest : public ::testing::Test {
 protected:
  // One driver takes no file and the other needs one, which covers both branches of Open. The
  // drivers log the file between brackets, so an empty name shows as "[]".
  MciInterpreterTest()
      : interpreter_({
            {"cdaudio", false,
             [this](const std::string& file, std::unique_ptr<MciDevice>& device) {
               log_.push_back("open cd [" + file + "]");
               // Returns with `device` still null, as a driver does when it cannot open.
               if (cdFails_) return static_cast<uint32_t>(kMciDeviceNotInstalled);
               device = std::make_unique<LoggingDevice>(log_, "cd");
               return static_cast<uint32_t>(kMciOk);
             }},
            {"mpegvideo", true,
             [this](const std::string& file, std::unique_ptr<MciDevice>& device) {
               log_.push_back("open mpeg [" + file + "]");
               device = std::make_unique<LoggingDevice>(log_, "mpeg");
               return static_cast<uint32_t>(kMciOk);
             }},
        }) {}

  uint32_t Send(const std::string& line) {
    reply_ = "untouched";
    return interpreter_.Send(line, reply_);
  }

  // Must be declared before interpreter_: members are destroyed in reverse order, and devices
  // still open at the end of a test write to the log as they go.
  std::vector<std::string> log_;
  bool cdFails_ = false;
  MciInterpreter interpreter_;
  std::string reply_;
};

TEST_F(MciInterpreterTest, RunsEachVerbOnTheDeviceItNames) {
  ASSERT_EQ(Send("open cdaudio"), 0u);
  EXPECT_EQ(Send("status cdaudio position track 2"), 0u);
  EXPECT_EQ(reply_, "stopped");
  EXPECT_EQ(Send("play CDAUDIO from 02:00:00:00"), 0u);
  EXPECT_EQ(reply_, "");
  EXPECT_EQ(Send("stop cdaudio"), 0u);
  EXPECT_EQ(Send("close cdaudio"), 0u);
  // In "cd status 3 2" the 3 is the enum value of kPosition, counted from kMode as 0, and the 2 is
  // the track.
  EXPECT_EQ(log_, (std::vector<std::string>{"open cd []", "cd status 3 2", "cd play 02:00:00:00 -", "cd stop",
                                            "cd closed"}));
}

TEST_F(MciInterpreterTest, OpensAFileUnderItsAliasWithTheNameAsWritten) {
  ASSERT_EQ(Send("open \"/A b/Type alias.MP3\" type MPEGVideo Alias MP3Play"), 0u);
  EXPECT_EQ(Send("play mp3play from 0"), 0u);
  EXPECT_EQ(Send("stop \"MP3Play\""), kMciInvalidDeviceName);  // a quoted word is a file name, not the alias
  // No "mpeg closed" appears, because the device is still open when the log is compared.
  EXPECT_EQ(log_, (std::vector<std::string>{"open mpeg [/A b/Type alias.MP3]", "mpeg play 0 -"}));
}

// The quoted name serves as the key with its capitals, so the same path in lower case finds
// nothing, and "close" needs the exact spelling too.
TEST_F(MciInterpreterTest, AFileOpenedWithoutAliasGoesByItsNameAsWritten) {
  ASSERT_EQ(Send("open \"/m/Song A.mp3\" type mpegvideo"), 0u);
  EXPECT_EQ(Send("play \"/m/Song A.mp3\""), 0u);
  EXPECT_EQ(Send("play \"/m/song a.mp3\""), kMciInvalidDeviceName);
  EXPECT_EQ(Send("close \"/m/Song A.mp3\""), 0u);
  EXPECT_EQ(log_, (std::vector<std::string>{"open mpeg [/m/Song A.mp3]", "mpeg play - -", "mpeg closed"}));
}

// Covers two sources of failure: the first status is refused by the device, the second by the
// parser before any device is asked.
TEST_F(MciInterpreterTest, AFailedCommandLeavesTheReplyAlone) {
  ASSERT_EQ(Send("open cdaudio"), 0u);
  EXPECT_EQ(Send("status cdaudio current track"), kMciDeviceNotReady);
  EXPECT_EQ(reply_, "untouched");
  EXPECT_EQ(Send("status cdaudio"), kMciMissingParameter);
  EXPECT_EQ(reply_, "untouched");
}

// The rows share one interpreter and their order matters. The first eight open nothing. The ninth
// opens a CD device as "cd2", which leaves "cdaudio" free for the tenth; the last two then collide
// with that name, once without and once with an alias, and get different codes.
TEST_F(MciInterpreterTest, RefusesWhatCannotBeOpenedOrIsNotOpen) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"status cdaudio mode", kMciInvalidDeviceName},
      {"play MP3Play from 0", kMciInvalidDeviceName},
      {"close cdaudio", kMciInvalidDeviceName},
      {"open waveaudio", kMciInvalidDeviceName},
      {"open \"a.mp3\"", kMciInvalidDeviceName},
      {"open \"a.mp3\" type waveaudio", kMciInvalidDeviceName},
      {"open mpegvideo", kMciFilenameRequired},
      {"open \"x\" type cdaudio", kMciUnrecognizedKeyword},
      {"open cdaudio type cdaudio alias cd2", kMciOk},
      {"open cdaudio", kMciOk},
      {"open cdaudio", kMciDeviceOpen},
      {"open \"b.mp3\" type mpegvideo alias cdaudio", kMciDuplicateAlias},
  };
  for (const auto& [line, error] : cases) EXPECT_EQ(Send(line), error) << line;
}

// A failed open must not leave an entry behind, or the later status would reach a null device
// instead of being refused.
TEST_F(MciInterpreterTest, ADriverThatCannotOpenLeavesNothingOpen) {
  cdFails_ = true;
  EXPECT_EQ(Send("open cdaudio"), kMciDeviceNotInstalled);
  EXPECT_FALSE(interpreter_.IsOpen("cdaudio"));
  EXPECT_EQ(Send("status cdaudio mode"), kMciInvalidDeviceName);
}

TEST_F(MciInterpreterTest, CloseAllClosesEveryDevice) {
  ASSERT_EQ(Send("open cdaudio"), 0u);
  ASSERT_EQ(Send("open \"a.mp3\" type mpegvideo alias one"), 0u);
  EXPECT_EQ(Send("close all"), 0u);
  EXPECT_FALSE(interpreter_.IsOpen("cdaudio"));
  EXPECT_FALSE(interpreter_.IsOpen("one"));
  // Counts the closings instead of comparing the log, so the test does not depend on which device
  // goes first.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "cd closed") + std::count(log_.begin(), log_.end(), "mpeg closed"),
            2);
}

// LoggingDevice overrides neither call, so the answers come from the defaults in MciDevice. Both
// lines must parse and find the open device to get that far.
TEST_F(MciInterpreterTest, OptionalCallsADeviceLacksAreRefused) {
  ASSERT_EQ(Send("open cdaudio"), 0u);
  EXPECT_EQ(Send("pause cdaudio"), kMciUnsupportedFunction);
  EXPECT_EQ(Send("set cdaudio time format tmsf"), kMciUnsupportedFunction);
}

}  // namespace
}  // namespace music
