/*
 * Checks ReadPosition and WritePosition against one small disc of three tracks. The first test
 * feeds valid, shortened and malformed texts to the reader, and the second writes sectors and
 * reads the text back.
 */
#include "music/cd_position.h"

#include <gtest/gtest.h>

namespace music {
namespace {

// Three tracks of one second (75 sectors) each; the third holds data.
DiscLayout Disc() {
  // The starts are one second apart, so an expected sector is easy to work out: track 2 plus 10
  // frames is 75 + 10 = 85.
  DiscLayout disc;
  disc.trackStart = {0, 75, 150};
  disc.trackAudio = {true, true, false};
  disc.leadOut = 225;
  return disc;
}

// The refused cases sit just past a limit: 60 seconds, 75 frames, a fifth field, a fourth digit,
// or one frame beyond the lead-out at 225.
TEST(CdPosition, ReadsEachTimeFormatAndItsShortForms) {
  const struct {
    const char* text;
    MciTimeFormat format;
    std::optional<int> sector;
  } cases[] = {
      {"02:00:00:00", MciTimeFormat::kTmsf, 75},
      {"2", MciTimeFormat::kTmsf, 75},
      {"02:00:00:10", MciTimeFormat::kTmsf, 85},
      {"01:00:01:05", MciTimeFormat::kTmsf, 80},   // an offset may run into the next track
      {"03:00:01:00", MciTimeFormat::kTmsf, 225},  // the lead-out, as an end
      {"03:00:01:01", MciTimeFormat::kTmsf, std::nullopt},
      {"04:00:00:00", MciTimeFormat::kTmsf, std::nullopt},
      {"00:00:00:00", MciTimeFormat::kTmsf, std::nullopt},
      {"01:00:60:00", MciTimeFormat::kTmsf, std::nullopt},
      {"01:00:00:75", MciTimeFormat::kTmsf, std::nullopt},
      {"01:00:00:00:00", MciTimeFormat::kTmsf, std::nullopt},
      {"Error:282", MciTimeFormat::kTmsf, std::nullopt},
      {"", MciTimeFormat::kTmsf, std::nullopt},
      {"01::00", MciTimeFormat::kTmsf, std::nullopt},
      {"1:", MciTimeFormat::kTmsf, std::nullopt},
      {"0001", MciTimeFormat::kTmsf, std::nullopt},
      {"00:03:00", MciTimeFormat::kMsf, 75},  // the disc starts after two seconds of lead-in
      {"00:02", MciTimeFormat::kMsf, 0},
      {"00:01:74", MciTimeFormat::kMsf, std::nullopt},
      {"1000", MciTimeFormat::kMilliseconds, 75},
      {"1999", MciTimeFormat::kMilliseconds, 149},
      {"4000", MciTimeFormat::kMilliseconds, std::nullopt},
      {"-5", MciTimeFormat::kMilliseconds, std::nullopt},
      {"99999999999999999999", MciTimeFormat::kMilliseconds, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadPosition(c.text, c.format, Disc()), c.sector) << c.text;
  }
}

TEST(CdPosition, WritesWhatItReadsBack) {
  const struct {
    int sector;
    MciTimeFormat format;
    const char* text;
  } cases[] = {
      {75, MciTimeFormat::kTmsf, "02:00:00:00"},
      {151, MciTimeFormat::kTmsf, "03:00:00:01"},
      {225, MciTimeFormat::kTmsf, "03:00:01:00"},
      {0, MciTimeFormat::kMsf, "00:02:00"},
      {75 * 61, MciTimeFormat::kMsf, "01:03:00"},
      {150, MciTimeFormat::kMilliseconds, "2000"},
  };
  DiscLayout disc = Disc();
  // The longer disc makes room for sector 75 * 61 = 4575, which lies past the usual lead-out of
  // 225. With 150 sectors of lead-in it is 4725, or 63 seconds, hence "01:03:00".
  disc.leadOut = 75 * 70;
  for (const auto& c : cases) {
    EXPECT_EQ(WritePosition(c.sector, c.format, disc), c.text);
    EXPECT_EQ(ReadPosition(c.text, c.format, disc), c.sector) << c.text;
  }
}

}  // namespace
}  // namespace music
