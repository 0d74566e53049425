/*
 * Runs MciChannel against a fake multimedia layer that holds prepared answers and records what was
 * sent. The tests cover replies, failures with and without a description, and the exact text of
 * play commands.
 */
#include "music/mci_channel.h"

#include <gtest/gtest.h>

#include "music/testing/fake_multimedia.h"

namespace music {
namespace {

using testing::FakeMultimedia;

TEST(MciChannel, SendKeepsTheReplyOrTheDescriptionOfTheFailure) {
  FakeMultimedia fake;
  fake.answers["status cdaudio mode"] = {0, "playing"};
  fake.answers["status cdaudio current track"] = {276, ""};
  // Code 999 gets no description below, which leads MciSend to its fallback text.
  fake.answers["status cdaudio number of tracks"] = {999, ""};
  fake.descriptions[276] = "not ready";
  MciChannel channel(fake);

  std::string reply;
  EXPECT_EQ(channel.MciSend("status cdaudio mode", reply), 0);
  EXPECT_EQ(reply, "playing");
  EXPECT_EQ(channel.MciSend("status cdaudio current track", reply), 276);
  EXPECT_EQ(reply, "not ready");
  EXPECT_EQ(channel.MciSend("status cdaudio number of tracks", reply), 999);
  EXPECT_EQ(reply, kNoErrorText);
  // The size of the reply buffer is passed on with each of the three commands.
  EXPECT_EQ(fake.replyLengths, (std::vector<size_t>{512, 512, 512}));
}

TEST(MciChannel, AnEmptyCommandIsRefusedWithoutBeingSent) {
  FakeMultimedia fake;
  MciChannel channel(fake);
  std::string reply;
  EXPECT_EQ(channel.MciSend("", reply), -1);
  EXPECT_EQ(reply, kNoCommandText);
  // The code -1 comes from the channel itself, so the fake must not have seen a command.
  EXPECT_TRUE(fake.sent.empty());
}

TEST(MciChannel, QueryTurnsAFailureIntoErrorAndTheCode) {
  FakeMultimedia fake;
  fake.answers["status cdaudio current track"] = {0, "3"};
  fake.answers["status cdaudio position track 9"] = {282, ""};
  fake.descriptions[282] = "outside the disc";
  MciChannel channel(fake);
  EXPECT_EQ(channel.MciQuery("status cdaudio current track"), "3");
  EXPECT_EQ(channel.MciQuery("status cdaudio position track 9"), "Error:282");
  // The query returned just the code, but the description is kept beside it.
  EXPECT_EQ(channel.MciLastReply(), "outside the disc");
}

TEST(MciChannel, AReplyEndsAtItsFirstNul) {
  FakeMultimedia fake;
  // The length is given because the constructor would otherwise stop at the NUL: 7 letters, the
  // NUL and 3 more make 11.
  fake.answers["status x mode"] = {0, std::string("stopped\0old", 11)};
  MciChannel channel(fake);
  EXPECT_EQ(channel.MciQuery("status x mode"), "stopped");
}

// "Error:282" is what a failed MciQuery returns. It is passed on as it stands, and the device's
// refusal comes back as the result.
TEST(MciChannel, PlayPutsFromAndToInOnlyWhenGiven) {
  const struct {
    const char* from;
    const char* to;
    const char* sent;
  } cases[] = {
      {"", "", "play cdaudio"},
      {"02:00:00:00", "", "play cdaudio from 02:00:00:00"},
      {"", "03", "play cdaudio to 03"},
      {"01", "03", "play cdaudio from 01 to 03"},
      {"Error:282", "", "play cdaudio from Error:282"},
  };
  for (const auto& c : cases) {
    FakeMultimedia fake;
    // The answer is stored under the expected text, and a failure code is used so that the result
    // can be told from a plain 0.
    fake.answers[c.sent] = {282, ""};
    MciChannel channel(fake);
    EXPECT_EQ(channel.MciPlay("cdaudio", c.from, c.to), 282) << c.sent;
    EXPECT_EQ(fake.sent, std::vector<std::string>{c.sent});
  }
}

}  // namespace
}  // namespace music
