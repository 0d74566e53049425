/*
 * Runs MusicPlayers against a scripted FakeMultimedia and compares the command strings it sends,
 * in order, with the expected ones. Answers are keyed by command text and set before the player is
 * called; afterwards the tests read back the sent lines and, where buffers matter, the reply
 * lengths. No timer runs here: a tick is one direct call to CdMonitor or Mp3Monitor.
 */
#include "music/players.h"

#include <gtest/gtest.h>

#include "music/testing/fake_multimedia.h"

namespace music {
namespace {

using testing::Answer;
using testing::FakeMultimedia;
using Lines = std::vector<std::string>;

constexpr char kCurrent[] = "status cdaudio current track";
constexpr char kCount[] = "status cdaudio number of tracks";
constexpr char kMode[] = "status cdaudio mode";

std::string PositionOf(int track) { return "status cdaudio position track " + std::to_string(track); }

// The defaults describe track 1 of 3 playing. A case lists only the leading answers it changes, so
// {{276, ""}} fails the current track query and leaves the other two as they are.
struct Disc {
  Answer current{0, "1"};
  Answer count{0, "3"};
  Answer mode{0, "playing"};
};

void Script(FakeMultimedia& fake, const Disc& disc) {
  fake.answers[kCurrent] = disc.current;
  fake.answers[kCount] = disc.count;
  fake.answers[kMode] = disc.mode;
  // Three tracks; anything else is outside the disc.
  for (int t = -1; t <= 5; ++t) {
    // Track 2 answers "02:00:00:00", text the player must put after "from" unchanged. Tracks 0 and
    // 4 are the neighbours just outside the disc and fail with 282.
    fake.answers[PositionOf(t)] = t >= 1 && t <= 3 ? Answer{0, "0" + std::to_string(t) + ":00:00:00"}
                                                   : Answer{282, ""};
  }
  // A failed position query comes back from the channel as the text "Error:282", and the player
  // sends it on as if it were a position. The refusal then comes from the play command.
  fake.answers["play cdaudio from Error:282"] = {512, ""};
}

// A repeat of 0 means no repeat track. The sent lines are the complete list for one tick, so a
// command too many fails the case just as a missing one does.
struct MonitorCase {
  const char* what;
  int16_t repeat;
  Disc disc;
  Lines sent;
  bool active;
};

// The queries go out in a fixed order, so the length of the list shows where the monitor gave up.
// The reply "two" still costs all three queries, because the track is parsed only after the mode
// has been asked for. With repeat 2 and current track 3, the two differ, so the start of track 2
// is fetched and played.
const MonitorCase kMonitorCases[] = {
    {"no drive or no disc: gives up at the first query", 0, {{276, ""}}, {kCurrent}, false},
    {"the track count fails: gives up", 0, {{0, "1"}, {276, ""}}, {kCurrent, kCount}, false},
    {"a success that reads ERR counts as a failure", 0, {{0, "tErRible"}}, {kCurrent}, false},
    {"stopped disc: plays on from where it is", 0, {{0, "3"}, {0, "3"}, {0, "stopped"}},
     {kCurrent, kCount, kMode, "play cdaudio"}, true},
    {"playing disc: left alone", 0, {{0, "2"}, {0, "3"}, {0, "playing"}}, {kCurrent, kCount, kMode}, true},
    {"paused disc: left alone", 0, {{0, "2"}, {0, "3"}, {0, "paused"}}, {kCurrent, kCount, kMode}, true},
    {"mode query fails: the empty buffer is not stopped", 0, {{0, "2"}, {0, "3"}, {276, ""}},
     {kCurrent, kCount, kMode}, true},
    {"repeat track playing: left alone", 2, {{0, "2"}, {0, "3"}, {0, "playing"}}, {kCurrent, kCount, kMode}, true},
    {"repeat track left behind: back to its start", 2, {{0, "3"}, {0, "3"}, {0, "playing"}},
     {kCurrent, kCount, kMode, PositionOf(2), "play cdaudio from 02:00:00:00"}, true},
    {"repeat track stopped: played again", 2, {{0, "2"}, {0, "3"}, {0, "stopped"}},
     {kCurrent, kCount, kMode, PositionOf(2), "play cdaudio from 02:00:00:00"}, true},
    {"repeat track beyond the disc: refused, monitoring goes on", 5, {{0, "1"}, {0, "3"}, {0, "playing"}},
     {kCurrent, kCount, kMode, PositionOf(5), "play cdaudio from Error:282"}, true},
    {"repeat set, track reply not a number: gives up", 2, {{0, "two"}, {0, "3"}, {0, "playing"}},
     {kCurrent, kCount, kMode}, false},
};

TEST(CdMonitor, EachTickSendsWhatTheDiscNeeds) {
  for (const MonitorCase& c : kMonitorCases) {
    settings::Settings settings;
    settings.BgmKind = 1;
    settings.BgmRepeat = c.repeat;
    FakeMultimedia fake;
    Script(fake, c.disc);
    // New players for each case: the active flag and the mode buffer outlive a tick and would
    // carry one case's result into the next.
    MusicPlayers players(settings, fake);
    players.CdMonitor();
    EXPECT_EQ(fake.sent, c.sent) << c.what;
    EXPECT_EQ(players.CdMonitorActive(), c.active) << c.what;
  }
}

TEST(CdMonitor, QueriesUseTheChannelAndTheModeItsOwnBuffer) {
  settings::Settings settings;
  FakeMultimedia fake;
  Script(fake, {{0, "3"}, {0, "3"}, {0, "stopped"}});
  MusicPlayers players(settings, fake);
  players.CdMonitor();
  // In order: current track, track count, mode, play. The mode query offers 255 of its buffer's
  // 256 bytes; the other three go through the channel with its 512.
  EXPECT_EQ(fake.replyLengths, (std::vector<size_t>{512, 512, 255, 512}));
}

struct StepCase {
  const char* what;
  Answer current;
  bool next;
  Lines sent;
};

// Stepping never gives up: a play command follows even a failed query. A failure text begins with
// no number and counts as 0, so next asks for 0 + 1 = 1. From " 2 of 3" the blank is skipped and 2
// is read, giving track 3. On the last track 3 + 1 = 4 is asked for and refused, with no wrap to
// 1.
const StepCase kStepCases[] = {
    {"previous from 3", {0, "3"}, false, {kCurrent, PositionOf(2), "play cdaudio from 02:00:00:00"}},
    {"next from 2", {0, "2"}, true, {kCurrent, PositionOf(3), "play cdaudio from 03:00:00:00"}},
    {"previous on track 1 asks for track 0: refused", {0, "1"}, false,
     {kCurrent, PositionOf(0), "play cdaudio from Error:282"}},
    {"next on the last track: refused", {0, "3"}, true, {kCurrent, PositionOf(4), "play cdaudio from Error:282"}},
    {"a failed track query counts as track 0", {276, ""}, true,
     {kCurrent, PositionOf(1), "play cdaudio from 01:00:00:00"}},
    {"only the number at the start counts", {0, " 2 of 3"}, true,
     {kCurrent, PositionOf(3), "play cdaudio from 03:00:00:00"}},
};

TEST(CdArrowKeys, StepToTheNeighbouringTrackWithoutBoundOrWrap) {
  for (const StepCase& c : kStepCases) {
    settings::Settings settings;
    settings.BgmKind = 1;
    FakeMultimedia fake;
    // Only the track reply varies, since a step asks for neither the count nor the mode.
    Script(fake, {c.current});
    MusicPlayers players(settings, fake);
    if (c.next) {
      players.CdNextTrack();
    } else {
      players.CdPreviousTrack();
    }
    EXPECT_EQ(fake.sent, c.sent) << c.what;
  }
}

// A step does not change the repeat setting. Next moves from 2 to 3, and the following tick sees 3
// where it wants 2 and returns to the start of track 2.
TEST(CdArrowKeys, WithARepeatTrackTheNextTickGoesBack) {
  settings::Settings settings;
  settings.BgmKind = 1;
  settings.BgmRepeat = 2;
  FakeMultimedia fake;
  Script(fake, {{0, "2"}});
  MusicPlayers players(settings, fake);

  players.CdNextTrack();
  fake.answers[kCurrent] = {0, "3"};  // the device went where it was sent
  // Drops the lines of the step, so the comparison covers the tick alone.
  fake.sent.clear();
  players.CdMonitor();
  EXPECT_EQ(fake.sent, (Lines{kCurrent, kCount, kMode, PositionOf(2), "play cdaudio from 02:00:00:00"}));
}

TEST(CdOpenAndClose, SendTheirTwoCommandsWithoutReply) {
  settings::Settings settings;
  FakeMultimedia fake;
  MusicPlayers players(settings, fake);
  players.CdOpen();
  players.CdClose();
  EXPECT_EQ(fake.sent, (Lines{"open cdaudio", "set cdaudio time format tmsf", "stop cdaudio", "close cdaudio"}));
  // A length of 0 shows that no reply buffer was offered.
  EXPECT_EQ(fake.replyLengths, (std::vector<size_t>{0, 0, 0, 0}));
}

// A sign or a point without digits is no number and gives 0, while reading stops at the first
// character that does not fit: " 12abc" gives 12.
TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
  const std::pair<const char*, double> cases[] = {
      {"3", 3}, {" 12abc", 12}, {"-1", -1}, {"2.5x", 2.5}, {"Error:282", 0}, {"", 0}, {"-", 0}, {".", 0}, {"+4", 4},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingNumber(text), value) << text;
}

// Starts with the quote that closes the path.
constexpr char kOpenSuffix[] = "\" type MPEGVideo Alias MP3Play";

TEST(Mp3Start, OpensTheQuotedPathAndPlaysWhenTheOpenSucceeds) {
  const struct {
    std::string file;
    uint32_t openResult;
    Lines sent;
  } cases[] = {
      {"/music/song.mp3", 0, {"open \"/music/song.mp3" + std::string(kOpenSuffix), "play MP3Play"}},
      {"/My Music/type cdaudio alias x.mp3", 0,
       {"open \"/My Music/type cdaudio alias x.mp3" + std::string(kOpenSuffix), "play MP3Play"}},
      {"/music/broken.mp3", 296, {"open \"/music/broken.mp3" + std::string(kOpenSuffix)}},
      {"/music/say \"hi\".mp3", 0, {}},  // a quote of its own: refused, nothing sent
      {"/" + std::string(300, 'a') + ".mp3", 0,
       {"open \"/" + std::string(300, 'a') + ".mp3" + kOpenSuffix, "play MP3Play"}},  // never cut
  };
  for (const auto& c : cases) {
    settings::Settings settings;
    settings.BgmKind = 2;
    settings.BgmFile = c.file;
    FakeMultimedia fake;
    // The open command is the first line expected, so it gets the scripted result. A refused path
    // expects no lines, and front() on an empty list would be undefined.
    if (!c.sent.empty()) fake.answers[c.sent.front()] = {c.openResult, ""};
    MusicPlayers players(settings, fake);
    players.Mp3Start();
    EXPECT_EQ(fake.sent, c.sent) << c.file;
  }
}

// Anything but "playing" restarts the file, even "paused", which the CD monitor leaves alone. In
// the failing case the buffer is still zeroed from construction, so it reads as empty and the file
// is restarted.
TEST(Mp3Monitor, RestartsTheFileFromItsStartWhenItIsNotPlaying) {
  const struct {
    Answer mode;
    Lines sent;
  } cases[] = {
      {{0, "playing"}, {"status MP3Play mode"}},
      {{0, "stopped"}, {"status MP3Play mode", "stop MP3Play", "play MP3Play from 0"}},
      {{0, "paused"}, {"status MP3Play mode", "stop MP3Play", "play MP3Play from 0"}},
      {{263, ""}, {"status MP3Play mode", "stop MP3Play", "play MP3Play from 0"}},
  };
  for (const auto& c : cases) {
    settings::Settings settings;
    settings.BgmRepeat = 3;  // no bearing on a sound file
    FakeMultimedia fake;
    fake.answers["status MP3Play mode"] = c.mode;
    MusicPlayers players(settings, fake);
    players.Mp3Monitor();
    EXPECT_EQ(fake.sent, c.sent) << c.mode.reply;
    EXPECT_EQ(fake.replyLengths.front(), 30u);
  }
}

// The order matters: the failed query proves something only because the one before it has left
// "playing" in the buffer. The next successful reply overwrites it.
TEST(Mp3Monitor, AFailedModeQueryKeepsTheLastAnswer) {
  settings::Settings settings;
  FakeMultimedia fake;
  fake.answers["status MP3Play mode"] = {0, "playing"};
  MusicPlayers players(settings, fake);
  EXPECT_TRUE(players.Mp3IsPlaying());
  fake.answers["status MP3Play mode"] = {263, ""};
  EXPECT_TRUE(players.Mp3IsPlaying());
  fake.answers["status MP3Play mode"] = {0, "stopped"};
  EXPECT_FALSE(players.Mp3IsPlaying());
}

TEST(Mp3Close, StopsAndClosesTheAlias) {
  settings::Settings settings;
  FakeMultimedia fake;
  MusicPlayers players(settings, fake);
  players.Mp3Close();
  EXPECT_EQ(fake.sent, (Lines{"stop MP3Play", "close MP3Play"}));
}

TEST(WavPlayer, LoopsTheFileWhenThereIsAnOutputAndStopsIt) {
  settings::Settings settings;
  settings.BgmFile = "/music/loop.wav";
  FakeMultimedia fake;
  MusicPlayers players(settings, fake);
  players.WavStart();
  players.WavStop();
  // The 9 is kSoundAsync and kSoundLoop combined; the dash stands for the null file that stops the
  // sound.
  EXPECT_EQ(fake.sent, (Lines{"PlaySound /music/loop.wav 9", "PlaySound - 0"}));

  FakeMultimedia silent;
  // Without an output WavStart returns before PlaySound, so nothing is recorded.
  silent.waveOuts = 0;
  MusicPlayers unheard(settings, silent);
  unheard.WavStart();
  EXPECT_TRUE(silent.sent.empty());
}

}  // namespace
}  // namespace music
