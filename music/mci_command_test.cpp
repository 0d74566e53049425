/*
 * Checks the parser through two tables, one of lines with the command they must yield and one of
 * lines with the code they must be refused with. Small builders make the expected commands, so a
 * row states just the fields that its line should set. Separate tests cover the two flags that no
 * table row carries and the descriptions of the expected codes. No device or interpreter takes
 * part, so a row can name a device that was never opened, or a position that would fail once run.
 */
#include "music/mci_command.h"

#include <gtest/gtest.h>

#include "music/mci_errors.h"

namespace music {
namespace {

// Fields not set here stay at their defaults, and the comparison covers them too: a parser that
// set a stray flag or keyword value would fail the row.
MciCommand Cmd(MciVerb verb, std::string target) {
  MciCommand c;
  c.verb = verb;
  c.target = std::move(target);
  return c;
}
// The comparison is exact, so `type` and `alias` must be passed in lower case even where the line
// has capitals, while `file` keeps its capitals.
MciCommand Open(std::string file, bool quoted, std::string type, std::string alias) {
  MciCommand c = Cmd(MciVerb::kOpen, std::move(file));
  c.targetQuoted = quoted;
  c.type = std::move(type);
  c.alias = std::move(alias);
  return c;
}
// `track` is stored as read, without a range check: the rows with track 0 and track -1 expect
// success and those very numbers.
MciCommand Status(std::string device, MciStatusItem item, std::optional<int> track = std::nullopt) {
  MciCommand c = Cmd(MciVerb::kStatus, std::move(device));
  c.item = item;
  c.track = track;
  return c;
}
// Positions are compared as text, so "03:00:00:00" must come back with its zeros and colons. An
// absent keyword is nullopt, which differs from an empty string.
MciCommand Play(std::string device, std::optional<std::string> from, std::optional<std::string> to = {}) {
  MciCommand c = Cmd(MciVerb::kPlay, std::move(device));
  c.from = std::move(from);
  c.to = std::move(to);
  return c;
}
MciCommand SetFormat(std::string device, MciTimeFormat format) {
  MciCommand c = Cmd(MciVerb::kSet, std::move(device));
  c.timeFormat = format;
  return c;
}

// The line doubles as the failure message, since the loop streams it after each check.
struct ParseCase {
  const char* line;
  MciCommand command;
};

// Every line the players send, and the same lines written differently.
const ParseCase kAccepted[] = {
    {"open cdaudio", Cmd(MciVerb::kOpen, "cdaudio")},
    {"set cdaudio time format tmsf", SetFormat("cdaudio", MciTimeFormat::kTmsf)},
    {"status cdaudio current track", Status("cdaudio", MciStatusItem::kCurrentTrack)},
    {"status cdaudio number of tracks", Status("cdaudio", MciStatusItem::kNumberOfTracks)},
    {"status cdaudio mode", Status("cdaudio", MciStatusItem::kMode)},
    {"status cdaudio position track 3", Status("cdaudio", MciStatusItem::kPosition, 3)},
    {"status cdaudio position track 0", Status("cdaudio", MciStatusItem::kPosition, 0)},
    {"status cdaudio position track -1", Status("cdaudio", MciStatusItem::kPosition, -1)},
    {"play cdaudio", Play("cdaudio", std::nullopt)},
    {"play cdaudio from 03:00:00:00", Play("cdaudio", "03:00:00:00")},
    {"play cdaudio from Error:282", Play("cdaudio", "Error:282")},  // refused when run, not here
    {"stop cdaudio", Cmd(MciVerb::kStop, "cdaudio")},
    {"close cdaudio", Cmd(MciVerb::kClose, "cdaudio")},
    {"open \"/music/song.mp3\" type MPEGVideo Alias MP3Play", Open("/music/song.mp3", true, "mpegvideo", "mp3play")},
    {"play MP3Play", Play("mp3play", std::nullopt)},
    {"status MP3Play mode", Status("mp3play", MciStatusItem::kMode)},
    {"stop MP3Play", Cmd(MciVerb::kStop, "mp3play")},
    {"play MP3Play from 0", Play("mp3play", "0")},
    {"close MP3Play", Cmd(MciVerb::kClose, "mp3play")},
    // Case, blanks and keyword order do not matter.
    {"  STATUS   CDAudio\tMODE  ", Status("cdaudio", MciStatusItem::kMode)},
    {"Open \"a.mp3\" ALIAS x TYPE mpegvideo", Open("a.mp3", true, "mpegvideo", "x")},
    {"play cdaudio to 2 from 1", Play("cdaudio", "1", "2")},
    {"status cdaudio length track 2", Status("cdaudio", MciStatusItem::kLength, 2)},
    {"status cdaudio media present", Status("cdaudio", MciStatusItem::kMediaPresent)},
    {"set cdaudio time format milliseconds", SetFormat("cdaudio", MciTimeFormat::kMilliseconds)},
    {"set cdaudio time format ms", SetFormat("cdaudio", MciTimeFormat::kMilliseconds)},
    // A quoted file is one word whatever it holds: blanks, keywords, its case.
    {"open \"/My Music/a song.mp3\" type MPEGVideo Alias MP3Play",
     Open("/My Music/a song.mp3", true, "mpegvideo", "mp3play")},
    {"open \"/x/y type cdaudio alias z.mp3\" type MPEGVideo Alias MP3Play",
     Open("/x/y type cdaudio alias z.mp3", true, "mpegvideo", "mp3play")},
    {"open \"/x/Song.MP3\" type MPEGVideo alias \"My Alias\"", Open("/x/Song.MP3", true, "mpegvideo", "my alias")},
};

TEST(MciCommandParse, ReadsEveryAcceptedLine) {
  for (const ParseCase& c : kAccepted) {
    const MciParse parse = ParseMciCommand(c.line);
    EXPECT_EQ(parse.error, 0u) << c.line;
    // The defaulted operator== compares all fields, so a value the parser sets beyond the expected
    // ones also counts as a failure.
    EXPECT_TRUE(parse.command == c.command) << c.line;
  }
}

// Both flags follow the value of "from", so this also shows that "from" takes one word, "1", and
// leaves the words after it to be read as keywords.
TEST(MciCommandParse, WaitAndNotifyAreReadAndKept) {
  const MciParse parse = ParseMciCommand("play cdaudio from 1 wait notify");
  ASSERT_EQ(parse.error, 0u);
  EXPECT_TRUE(parse.command.wait);
  EXPECT_TRUE(parse.command.notify);
  EXPECT_EQ(parse.command.from, "1");
}

// No command is listed, because for a refused line just the error is compared.
struct RefusedCase {
  const char* line;
  uint32_t error;
};

// Each row pins one code, which matters where a line could be faulted in two ways. In
// `"/music/so"ng.mp3"` the quoted word ends at the second quote and "ng" follows at once, so extra
// characters are expected, not the missing partner of the third quote. In "mode track 3" the
// number is fine, but "track" belongs to position and length, so the keyword is refused.
// 99999999999 has digits only, yet exceeds a 32-bit int and counts as a bad integer.
const RefusedCase kRefused[] = {
    {"", kMciMissingCommandString},
    {"   \t ", kMciMissingCommandString},
    {"fly cdaudio", kMciUnrecognizedCommand},
    {"\"play\" cdaudio", kMciUnrecognizedCommand},
    {"play", kMciMissingDeviceName},
    {"status cdaudio", kMciMissingParameter},
    {"status cdaudio colour", kMciUnrecognizedKeyword},
    {"status cdaudio current", kMciUnrecognizedKeyword},
    {"status cdaudio mode mode", kMciDuplicateFlags},
    {"status cdaudio mode current track", kMciDuplicateFlags},
    {"status cdaudio position track", kMciMissingStringArgument},
    {"status cdaudio position track three", kMciBadInteger},
    {"status cdaudio position track 99999999999", kMciBadInteger},
    {"status cdaudio position track \"3\"", kMciBadInteger},
    {"status cdaudio mode track 3", kMciUnrecognizedKeyword},
    {"play cdaudio from", kMciMissingStringArgument},
    {"play cdaudio from 1 from 2", kMciDuplicateFlags},
    {"play cdaudio \"from\" 1", kMciUnrecognizedKeyword},
    {"set cdaudio", kMciMissingParameter},
    {"set cdaudio time format hours", kMciUnrecognizedKeyword},
    {"open \"a.mp3\" type", kMciMissingStringArgument},
    {"open \"a.mp3\" type mpegvideo type cdaudio", kMciDuplicateFlags},
    {"open \"\" type mpegvideo", kMciFilenameRequired},
    // Quotes: unbalanced, inside a word, or glued to the next word.
    {"open \"/music/song.mp3 type MPEGVideo Alias MP3Play", kMciNoClosingQuote},
    {"open /music/so\"ng.mp3 type MPEGVideo", kMciExtraCharacters},
    {"open \"/music/so\"ng.mp3\" type MPEGVideo", kMciExtraCharacters},
    {"open \"a\"\"b\" type MPEGVideo", kMciExtraCharacters},
    {"stop cdaudio\"", kMciExtraCharacters},
};

TEST(MciCommandParse, RefusesMalformedLinesWithTheirCode) {
  for (const RefusedCase& c : kRefused) {
    EXPECT_EQ(ParseMciCommand(c.line).error, c.error) << c.line;
  }
}

// The codes are taken from kRefused, so a new parse error is checked here as soon as a row there
// expects it. Zero means success and 99999 is no known code; both must give an empty text rather
// than a generic message.
TEST(MciCommandParse, EveryErrorCodeHasADescription) {
  for (const RefusedCase& c : kRefused) EXPECT_FALSE(MciErrorDescription(c.error).empty()) << c.error;
  EXPECT_TRUE(MciErrorDescription(0).empty());
  EXPECT_TRUE(MciErrorDescription(99999).empty());
}

}  // namespace
}  // namespace music
