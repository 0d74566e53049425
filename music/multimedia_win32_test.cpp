// The players' services on the real winmm, as far as Wine has them: the MCI
// command strings and their replies and error texts, and the sound player's
// stop. (Wine here has no CD drive, and plays MP3 only through GStreamer,
// which the test machines do not install: the players' rules are tested
// against the recording fake, in players_test.cpp.)
#include "music/multimedia_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace music {
namespace {

TEST(WindowsMultimedia, AnAnsweredCommandFillsTheReply) {
  WindowsMultimedia multimedia;
  char reply[64];
  std::memset(reply, 'x', sizeof reply);
  ASSERT_EQ(multimedia.SendString("sysinfo all quantity", reply, sizeof reply), 0u);
  const std::string text = BufferText(reply, sizeof reply);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
}

TEST(WindowsMultimedia, AFailedCommandGivesItsCodeAndADescriptionCutToTheBuffer) {
  WindowsMultimedia multimedia;
  char reply[16] = "untouched";
  // Windows says the device name is unknown (263), Wine that no such device
  // is installed (281).
  const uint32_t code = multimedia.SendString("status NoSuchAlias mode", reply, sizeof reply);
  EXPECT_NE(code, 0u);
  EXPECT_STREQ(reply, "untouched");
  // The same for a name the ANSI code page cannot hold (sent through the W
  // function).
  EXPECT_EQ(multimedia.SendString("status Björk한국 mode", reply, sizeof reply), code);

  char description[256];
  ASSERT_TRUE(multimedia.GetErrorString(code, description, sizeof description));
  const std::string whole = BufferText(description, sizeof description);
  EXPECT_GT(whole.size(), 10u) << whole;
  char shortBuffer[8];
  ASSERT_TRUE(multimedia.GetErrorString(code, shortBuffer, sizeof shortBuffer));
  const std::string cut = BufferText(shortBuffer, sizeof shortBuffer);
  EXPECT_LE(cut.size(), 7u);
  EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << cut;
}

TEST(WindowsMultimedia, WithoutAFileTheSoundPlayerStops) {
  WindowsMultimedia multimedia;
  EXPECT_TRUE(multimedia.PlaySound(nullptr, 0));
  const std::string missing = "Z:\\nowhere\\missing.wav";
  // Played in the foreground, a file that is not there is refused.
  EXPECT_FALSE(multimedia.PlaySound(&missing, 0));
}

}  // namespace
}  // namespace music
