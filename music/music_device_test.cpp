// The devices and players on real files, heard through SDL's disk audio
// driver: what would have come out of the speakers is written to a file and
// measured tone by tone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "music/players.h"
#include "music/system_multimedia_linux.h"
#include "music/testing/tone_meter.h"
#include "toolkit/testing/bounded.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/thread_start.h"

namespace music {
namespace {

using namespace std::chrono_literals;
using testing::ToneRun;
using toolkit::testing::TempFolder;

constexpr int kTrackTones[] = {440, 660, 880};
const std::vector<int> kTones(std::begin(kTrackTones), std::end(kTrackTones));

// Sine samples, 16-bit little-endian stereo.
std::string Sine(int frequency, int frames) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * frequency * i / 44100.0)));
    for (int channel = 0; channel < 2; ++channel) {
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return bytes;
}

class MusicDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    ::unsetenv("PELMORA_CDROM");
  }

  // A disc of one-second tracks, one tone each, in a BIN whose name differs
  // from the sheet's and holds a blank; `cut` bytes are torn off its end.
  std::string MakeDisc(size_t cut = 0, const char* mode = "AUDIO") {
    std::string bin;
    std::string cue = "FILE \"my tracks.bin\" BINARY\n";
    for (size_t t = 0; t < kTones.size(); ++t) {
      bin += Sine(kTones[t], 44100);
      cue += "  TRACK 0" + std::to_string(t + 1) + " " + mode + "\n    INDEX 01 00:0" + std::to_string(t) + ":00\n";
    }
    bin.resize(bin.size() - cut);
    folder_.Write("disc/my tracks.bin", bin);
    return folder_.Write("disc/disc.cue", cue);
  }

  std::string MakeSound(const std::string& name, int frequency, double seconds) {
    const std::string wav = folder_ / (name + ".wav");
    std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) + " sine " +
                          std::to_string(frequency) + " vol 0.4";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (name.size() < 4 || name.substr(name.size() - 4) != ".mp3") return wav;
    const std::string mp3 = folder_ / name;
    command = "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return mp3;
  }

  // Calls `tick` every `intervalMs` of real time for `totalMs`, the first
  // one after one interval, while `going` says so.
  template <typename Tick, typename Going>
  static void Ticks(int intervalMs, int totalMs, Tick tick, Going going) {
    const auto start = std::chrono::steady_clock::now();
    for (int at = intervalMs; at <= totalMs && going(); at += intervalMs) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(at));
      tick();
    }
  }
  // The show's 200 ms timer: on from the set-up, off once the monitor gives up.
  // Returns how many ticks ran.
  int CdTicks(MusicPlayers& players, int totalMs) {
    bool enabled = true;
    int ticks = 0;
    Ticks(
        200, totalMs,
        [&] {
          players.CdMonitor();
          enabled = players.CdMonitorActive();
          ++ticks;
        },
        [&] { return enabled; });
    return ticks;
  }

  // What the disk driver has written so far, in milliseconds of sound. The
  // driver sleeps one buffer's length after writing each buffer, so on a busy
  // machine it falls behind real time: a test that wants so much heard waits
  // for it by this clock, not the wall clock.
  int HeardMs() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(output_, error);
    return error ? 0 : static_cast<int>(bytes * 1000 / (testing::kMeterRate * 4));
  }
  // Waits until `ms` of sound have been written; at most 10 s.
  void WaitUntilHeard(int ms) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (HeardMs() < ms && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }
  // As CdTicks, until `heardMs` of sound have been written; at most 10 s.
  void CdTicksUntilHeard(MusicPlayers& players, int heardMs) {
    bool enabled = true;
    Ticks(
        200, 10000,
        [&] {
          players.CdMonitor();
          enabled = players.CdMonitorActive();
        },
        [&] { return enabled && HeardMs() < heardMs; });
  }

  std::vector<ToneRun> Heard() const {
    return testing::ToneRuns(testing::HeardTones(testing::ReadLeftChannel(output_), kTones));
  }

  TempFolder folder_;
  const std::string output_ = folder_ / "heard.raw";
  settings::Settings settings_;
};

TEST_F(MusicDeviceTest, CdDeviceAnswersInItsTimeFormats) {
  ::setenv("PELMORA_CDROM", MakeDisc().c_str(), 1);
  SystemMultimedia multimedia;
  char reply[128] = "";
  auto send = [&](const std::string& line) {
    std::snprintf(reply, sizeof reply, "-");
    return multimedia.SendString(line, reply, sizeof reply);
  };
  ASSERT_EQ(send("open cdaudio"), 0u);
  const struct {
    const char* line;
    uint32_t result;
    const char* reply;
  } steps[] = {
      {"status cdaudio number of tracks", 0, "3"},
      {"status cdaudio current track", 0, "1"},
      {"status cdaudio mode", 0, "stopped"},
      {"status cdaudio position track 2", 0, "00:03:00"},  // msf until told otherwise: lead-in included
      {"set cdaudio time format tmsf", 0, ""},
      {"status cdaudio time format", 0, "tmsf"},
      {"status cdaudio position track 2", 0, "02:00:00:00"},
      {"status cdaudio position track 3", 0, "03:00:00:00"},
      {"status cdaudio length track 3", 0, "00:01:00"},
      {"status cdaudio position track 0", kMciOutOfRange, "-"},
      {"status cdaudio position track 4", kMciOutOfRange, "-"},
      {"play cdaudio from Error:282", kMciBadPosition, "-"},
      {"play cdaudio from 04:00:00:00", kMciBadPosition, "-"},
      {"play cdaudio from 02:00:75:00", kMciBadPosition, "-"},
      {"play cdaudio from 02:00:00:40", 0, ""},
      {"status cdaudio current track", 0, "2"},
      {"status cdaudio mode", 0, "playing"},
      {"pause cdaudio", 0, ""},
      {"status cdaudio mode", 0, "paused"},
      {"stop cdaudio", 0, ""},
      {"status cdaudio mode", 0, "stopped"},
      {"status cdaudio position", 0, "02:00:00:40"},
      {"set cdaudio time format ms", 0, ""},
      {"status cdaudio position track 3", 0, "2000"},
      {"close cdaudio", 0, ""},
      {"status cdaudio mode", kMciInvalidDeviceName, "-"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(send(step.line), step.result) << step.line;
    EXPECT_STREQ(reply, step.reply) << step.line;
  }
}

TEST_F(MusicDeviceTest, CdPlaysTheWholeDiscFromItsPositionAndStartsAgainAtTheEnd) {
  // The BIN ends inside a sector: what cannot be read is silence.
  ::setenv("PELMORA_CDROM", MakeDisc(1000).c_str(), 1);
  {
    auto music = std::make_unique<SystemMultimedia>();
    MusicPlayers players(settings_, *music);
    players.CdOpen();
    CdTicksUntilHeard(players, 3800);
    EXPECT_TRUE(players.CdMonitorActive());
    players.CdClose();
  }
  const auto sounds = testing::Sounds(Heard());
  ASSERT_GE(sounds.size(), 4u) << testing::Describe(Heard());
  EXPECT_LE(sounds[0].startMs, 400);
  for (size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(sounds[t].tone, kTones[t]) << testing::Describe(sounds);
    EXPECT_NEAR(sounds[t].lengthMs, 1000, 150) << testing::Describe(sounds);
  }
  EXPECT_EQ(sounds[3].tone, 440) << testing::Describe(sounds);
  EXPECT_LE(sounds[3].startMs - (sounds[2].startMs + sounds[2].lengthMs), 300) << testing::Describe(sounds);
}

TEST_F(MusicDeviceTest, CdRepeatTrackIsHeardAgainAndAgain) {
  ::setenv("PELMORA_CDROM", MakeDisc().c_str(), 1);
  settings_.BgmRepeat = 2;
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.CdOpen();
    // Long enough for three repeats and a half.
    CdTicksUntilHeard(players, 5000);
    players.CdClose();
  }
  const auto runs = Heard();
  int repeats = 0;
  for (const ToneRun& run : testing::Sounds(runs, 50)) {
    // The track is five ticks long, so its end falls on a tick: when that tick
    // already sees the next track, less than one 50 ms window of it is heard
    // and the meter joins the two plays into one run. Each whole second of the
    // run is a play; the last one may be cut short by the close.
    if (run.tone == 660) repeats += (run.lengthMs + 200) / 1000;
    if (run.tone == 880) {
      EXPECT_LE(run.lengthMs, 400) << "the next track plays on: " << testing::Describe(runs);
    }
    if (run.tone == 440) {
      ADD_FAILURE() << "the first track is heard: " << testing::Describe(runs);
    }
  }
  EXPECT_GE(repeats, 3) << testing::Describe(runs);
}

TEST_F(MusicDeviceTest, CdArrowKeyMovesToTheNextTrackUntilTheNextTick) {
  ::setenv("PELMORA_CDROM", MakeDisc().c_str(), 1);
  settings_.BgmRepeat = 1;
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.CdOpen();
    CdTicks(players, 600);
    players.CdNextTrack();
    std::this_thread::sleep_for(300ms);  // the next tick comes late: 500 ms after the key
    CdTicks(players, 600);
    players.CdClose();
  }
  const auto sounds = testing::Sounds(Heard());
  ASSERT_GE(sounds.size(), 3u) << testing::Describe(Heard());
  EXPECT_EQ(sounds[0].tone, 440);
  EXPECT_EQ(sounds[1].tone, 660);
  EXPECT_NEAR(sounds[1].lengthMs, 500, 150) << testing::Describe(sounds);
  EXPECT_EQ(sounds[2].tone, 440);
}

TEST_F(MusicDeviceTest, CdRepeatTrackBeyondTheDiscPlaysNothingAndMonitoringGoesOn) {
  ::setenv("PELMORA_CDROM", MakeDisc().c_str(), 1);
  settings_.BgmRepeat = 7;
  int ticks = 0;
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.CdOpen();
    ticks = CdTicks(players, 1000);
    EXPECT_TRUE(players.CdMonitorActive());
    players.CdClose();
  }
  EXPECT_EQ(ticks, 5);
  EXPECT_TRUE(testing::Sounds(Heard(), 50).empty()) << testing::Describe(Heard());
}

// Each says why in one line of the show's log; libcdio's own lines are not
// let through.
TEST_F(MusicDeviceTest, CdWithoutAPlayableDiscGivesUpAtTheFirstTickAndSaysWhyOnce) {
  folder_.MakeFolder("a folder.bin");
  const struct {
    const char* what;
    std::string image;
    std::string why;
  } cases[] = {
      {"a sheet naming a missing BIN",
       folder_.Write("missing.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
       "its data file " + folder_ / "gone.bin" + " is missing"},
      {"a sheet naming a folder",
       folder_.Write("folder.cue", "FILE \"a folder.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
       "is not a regular file"},
      {"a sheet that is no sheet", folder_.Write("junk.cue", std::string(3000, '\x7f')), "names no data file"},
      {"a data disc", MakeDisc(0, "MODE1/2352"), "holds no audio track"},
      {"an image file that does not exist", folder_ / "nowhere.cue", "it does not exist"},
  };
  for (const auto& c : cases) {
    ::setenv("PELMORA_CDROM", c.image.c_str(), 1);
    ::testing::internal::CaptureStderr();
    {
      SystemMultimedia music;
      MusicPlayers players(settings_, music);
      players.CdOpen();
      std::this_thread::sleep_for(200ms);
      players.CdMonitor();
      EXPECT_FALSE(players.CdMonitorActive()) << c.what;
      players.CdClose();
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    // SDL's warning about its disk driver is the test's own output, not the show's.
    std::string lines;
    for (size_t at = 0; at < said.size();) {
      const size_t end = said.find('\n', at);
      const std::string line = said.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
      if (line.find("SDL disk") == std::string::npos && line.find("Writing to file") == std::string::npos) lines += line;
      at = end == std::string::npos ? said.size() : end + 1;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.what << ": " << lines;
    EXPECT_EQ(lines.rfind("pelmora: the disc image " + c.image + " (PELMORA_CDROM) is not played: ", 0), 0u)
        << c.what << ": " << lines;
    EXPECT_NE(lines.find(c.why), std::string::npos) << c.what << ": " << lines;
  }
}

// Under a process limit the disc's reader cannot start: std::thread threw
// out of the device's constructor and ended the show.
TEST_F(MusicDeviceTest, CdWithoutAThreadToReadItGivesUpAndStaysSilent) {
  ::setenv("PELMORA_CDROM", MakeDisc().c_str(), 1);
  toolkit::testing::RefuseThreadStarts noThreads;
  SystemMultimedia music;
  MusicPlayers players(settings_, music);
  players.CdOpen();
  const auto asked = std::chrono::steady_clock::now();
  players.CdMonitor();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms) << "no wait for a disc nobody reads";
  EXPECT_FALSE(players.CdMonitorActive());
  players.CdClose();
  EXPECT_TRUE(testing::Sounds(Heard(), 50).empty()) << testing::Describe(Heard());
}

TEST_F(MusicDeviceTest, CdWithNoImageAndNoDriveGivesUpAndStaysSilent) {
  {
    SystemMultimedia probe;
    char reply[64];
    if (probe.SendString("open cdaudio", reply, sizeof reply) == 0) GTEST_SKIP() << "this machine has a CD drive";
  }
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.CdOpen();
    std::this_thread::sleep_for(200ms);
    players.CdMonitor();
    EXPECT_FALSE(players.CdMonitorActive());
  }
  EXPECT_TRUE(testing::Sounds(Heard(), 50).empty());
}

TEST_F(MusicDeviceTest, Mp3EndedIsHeardAgainFromItsStartWithinASecond) {
  // Blanks and command words in the path stay part of the name.
  folder_.MakeFolder("my music");
  settings_.BgmFile = MakeSound("my music/type cdaudio alias x.mp3", 440, 2.0);
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.Mp3Start();
    Ticks(1000, 6500, [&] { players.Mp3Monitor(); }, [] { return true; });
    players.Mp3Close();
    std::this_thread::sleep_for(500ms);
  }
  const auto runs = Heard();
  // Two plays back to back may join without an audible gap when a tick falls
  // right at the end; what counts is that the tone comes back, soon.
  const auto sounds = testing::Sounds(runs);
  ASSERT_FALSE(sounds.empty()) << testing::Describe(runs);
  EXPECT_LE(sounds[0].startMs, 300);
  int heardMs = 0;
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(sounds[i].tone, 440);
    heardMs += sounds[i].lengthMs;
    if (i + 1 < sounds.size()) {
      EXPECT_LE(sounds[i + 1].startMs - (sounds[i].startMs + sounds[i].lengthMs), 1100) << testing::Describe(runs);
    }
  }
  EXPECT_GE(heardMs, 4000) << "not heard twice: " << testing::Describe(runs);
  EXPECT_EQ(runs.back().tone, 0) << "still heard after close: " << testing::Describe(runs);
  EXPECT_GE(runs.back().lengthMs, 300) << testing::Describe(runs);
}

// A LAME-encoded file starts with the encoder's delay and ends with its
// padding, both silence; a player that knows the LAME/Xing header leaves them
// out, so a tone of whole periods loops as one unbroken tone.
TEST_F(MusicDeviceTest, Mp3PlayedOverAndOverHasNoGapAtItsRepeats) {
  settings_.BgmFile = MakeSound("one second.mp3", 441, 1.0);
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.Mp3Start();
    // The show's once-a-second look, until three repeats and a half are heard.
    Ticks(1000, 20000, [&] { players.Mp3Monitor(); }, [&] { return HeardMs() < 3700; });
    players.Mp3Close();
  }
  const std::vector<int16_t> left = testing::ReadLeftChannel(output_);
  const auto loud = [](int16_t v) { return std::abs(v) >= 600; };
  const auto first = std::find_if(left.begin(), left.end(), loud);
  const auto last = std::find_if(left.rbegin(), left.rend(), loud);
  ASSERT_NE(first, left.end()) << "nothing heard";
  const size_t from = static_cast<size_t>(first - left.begin());
  const size_t to = left.size() - static_cast<size_t>(last - left.rbegin());
  EXPECT_GE(to - from, 3u * 44100) << "fewer than three plays heard";
  // 2 ms: any gap, even the encoder's delay alone (1105 samples, 25 ms), is far longer.
  EXPECT_LE(testing::LongestQuietStretch(left, from, to), 88u)
      << "silence inside the sound, heard from sample " << from << " to " << to;
}

TEST_F(MusicDeviceTest, WavLoopsWithoutAGapUntilStopped) {
  settings_.BgmFile = MakeSound("loop", 660, 1.0);
  {
    SystemMultimedia music;
    MusicPlayers players(settings_, music);
    players.WavStart();
    WaitUntilHeard(3200);
    players.WavStop();
    WaitUntilHeard(HeardMs() + 500);
  }
  const auto runs = Heard();
  const auto sounds = testing::Sounds(runs, 50);
  ASSERT_EQ(sounds.size(), 1u) << testing::Describe(runs);
  EXPECT_EQ(sounds[0].tone, 660);
  EXPECT_LE(sounds[0].startMs, 300);
  EXPECT_GE(sounds[0].lengthMs, 2900) << testing::Describe(runs);
  EXPECT_EQ(runs.back().tone, 0);
  EXPECT_GE(runs.back().lengthMs, 300) << testing::Describe(runs);
}

TEST_F(MusicDeviceTest, MpegDeviceAnswersWhatThePlayerAsks) {
  const std::string mp3 = MakeSound("short.mp3", 440, 2.0);
  SystemMultimedia multimedia;
  char reply[64];
  auto send = [&](const std::string& line) {
    std::snprintf(reply, sizeof reply, "-");
    return multimedia.SendString(line, reply, sizeof reply);
  };
  ASSERT_EQ(send("open \"" + mp3 + "\" type MPEGVideo Alias MP3Play"), 0u);
  EXPECT_EQ(send("status MP3Play mode"), 0u);
  EXPECT_STREQ(reply, "stopped");
  EXPECT_EQ(send("play MP3Play"), 0u);
  EXPECT_EQ(send("status MP3Play mode"), 0u);
  EXPECT_STREQ(reply, "playing");
  EXPECT_EQ(send("status MP3Play length"), 0u);
  EXPECT_NEAR(std::atoi(reply), 2000, 150);
  EXPECT_EQ(send("play MP3Play from soon"), kMciBadPosition);
  EXPECT_EQ(send("set MP3Play time format tmsf"), kMciBadTimeFormat);
  EXPECT_EQ(send("status MP3Play number of tracks"), kMciUnsupportedFunction);
  EXPECT_EQ(send("stop MP3Play"), 0u);
  EXPECT_EQ(send("status MP3Play mode"), 0u);
  EXPECT_STREQ(reply, "stopped");
  EXPECT_EQ(send("play MP3Play from 0"), 0u);
  EXPECT_EQ(send("status MP3Play mode"), 0u);
  EXPECT_STREQ(reply, "playing");
  EXPECT_EQ(send("close MP3Play"), 0u);
  EXPECT_EQ(send("status MP3Play mode"), kMciInvalidDeviceName);
  EXPECT_EQ(send("open \"" + folder_ / "none.mp3" + "\" type MPEGVideo Alias MP3Play"), kMciFileNotFound);
}

TEST_F(MusicDeviceTest, BrokenSoundFilesPlayNothingAndHurtNothing) {
  const std::string good = MakeSound("good.mp3", 440, 2.0);
  const std::string bytes = toolkit::testing::ReadFile(good);
  const std::string truncated = folder_.Write("truncated.mp3", bytes.substr(0, bytes.size() / 3));
  const std::string junkMp3 = folder_.Write("junk.mp3", std::string(5000, '\x55'));
  const std::string brokenWav =
      folder_.Write("broken.wav", std::string("RIFF\xff\xff\xff\x7fWAVEfmt \x02\x00\x00\x00", 20) + std::string(400, 'x'));
  {
    SystemMultimedia music;
    char reply[8];
    EXPECT_NE(music.SendString("open \"" + junkMp3 + "\" type MPEGVideo Alias MP3Play", reply, sizeof reply), 0u);
    settings_.BgmFile = brokenWav;
    MusicPlayers wav(settings_, music);
    wav.WavStart();
    std::this_thread::sleep_for(300ms);
    wav.WavStop();
  }
  EXPECT_TRUE(testing::Sounds(Heard(), 50).empty()) << testing::Describe(Heard());

  settings_.BgmFile = truncated;
  SystemMultimedia music;
  MusicPlayers mp3(settings_, music);
  mp3.Mp3Start();
  Ticks(1000, 2000, [&] { mp3.Mp3Monitor(); }, [] { return true; });
  mp3.Mp3Close();
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// A music file that never ends must not hold the show or eat its memory: a
// FIFO blocks a plain open, /dev/zero reads for ever, and a WAV of an hour
// loaded whole costs its whole size.
TEST_F(MusicDeviceTest, SoundFilesThatNeverEndAreRefusedAndALongWavIsStreamed) {
  const std::string fifoWav = folder_ / "fifo.wav";
  const std::string fifoMp3 = folder_ / "fifo.mp3";
  ASSERT_EQ(::mkfifo(fifoWav.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(fifoMp3.c_str(), 0644), 0);
  const std::string zeroWav = folder_ / "zero.wav";
  const std::string zeroMp3 = folder_ / "zero.mp3";
  std::filesystem::create_symlink("/dev/zero", zeroWav);
  std::filesystem::create_symlink("/dev/zero", zeroMp3);
  for (const auto& file : {fifoWav, zeroWav, fifoMp3, zeroMp3}) {
    settings_.BgmFile = file;
    EXPECT_TRUE(toolkit::testing::FinishesWithin(5s, [&] {
      SystemMultimedia music;
      MusicPlayers players(settings_, music);
      if (file.find(".wav") != std::string::npos) {
        players.WavStart();
        players.WavStop();
      } else {
        players.Mp3Start();
        players.Mp3Close();
      }
      return true;
    })) << file;
  }

  // 794 MB of samples after a 44-byte header, in a sparse file.
  const uint32_t dataBytes = 794u * 1024 * 1024;
  std::string header = "RIFF....WAVEfmt ";
  const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  header.replace(4, 4, le32(dataBytes + 36));
  header += le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(44100 * 4) +
            std::string("\x04\x00\x10\x00", 4) + "data" + le32(dataBytes);
  const std::string longWav = folder_.Write("long.wav", header);
  ASSERT_EQ(::truncate(longWav.c_str(), static_cast<off_t>(header.size() + dataBytes)), 0);
  settings_.BgmFile = longWav;
  SystemMultimedia music;
  const long before = ResidentKilobytes();
  MusicPlayers players(settings_, music);
  players.WavStart();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(ResidentKilobytes() - before, 100 * 1024);
  players.WavStop();
}

// ALSA on a machine without its card wrote eight lines of its own into the
// host's log; the show says it in one.
TEST_F(MusicDeviceTest, WithoutASoundCardTheShowSaysSoInOneLineOfItsOwn) {
  // The machine's own ALSA configuration, its default device a card that is
  // not there, whatever that configuration routes it to (a sound server).
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("ALSA_CARD", "PelmoraNoSuchCard", 1);
  ::setenv("ALSA_CONFIG_PATH", folder_.Write("asound.conf", testing::kNoCardAlsaConfig).c_str(), 1);
  const std::string mp3 = MakeSound("short.mp3", 440, 1.0);
  ::testing::internal::CaptureStderr();
  std::string driver;
  {
    SystemMultimedia multimedia;
    EXPECT_EQ(multimedia.WaveOutDeviceCount(), 1u);
    driver = multimedia.Output().DriverName();
    char reply[32];
    EXPECT_EQ(multimedia.SendString("open \"" + mp3 + "\" type MPEGVideo Alias MP3Play", reply, sizeof reply), 0u);
    EXPECT_EQ(multimedia.SendString("play MP3Play", reply, sizeof reply), 0u);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::unsetenv("ALSA_CARD");
  ::unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(driver, "dummy");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("pelmora: no sound output could be opened (", 0), 0u) << said;
  // ALSA's own words vary with its configuration ("Unknown PCM default",
  // "Couldn't open audio device: No such device"): they follow its name.
  EXPECT_NE(said.find("(ALSA: "), std::string::npos) << "ALSA's reason is not passed on: " << said;
  // And ALSA's own last word after SDL's (on the card that is not there, or,
  // as ALSA evaluates its configuration differently from run to run, on the
  // configuration that names it).
  EXPECT_NE(said.find("; ALSA: "), std::string::npos) << said;
  EXPECT_NE(said.find("the music plays unheard"), std::string::npos) << said;
}

TEST_F(MusicDeviceTest, WithoutASoundOutputTheDummyDriverTakesOver) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::string mp3 = MakeSound("short.mp3", 440, 1.0);
  SystemMultimedia multimedia;
  EXPECT_EQ(multimedia.WaveOutDeviceCount(), 1u);
  EXPECT_EQ(multimedia.Output().DriverName(), "dummy");
  char reply[32];
  ASSERT_EQ(multimedia.SendString("open \"" + mp3 + "\" type MPEGVideo Alias MP3Play", reply, sizeof reply), 0u);
  ASSERT_EQ(multimedia.SendString("play MP3Play", reply, sizeof reply), 0u);
  ASSERT_EQ(multimedia.SendString("status MP3Play mode", reply, sizeof reply), 0u);
  EXPECT_STREQ(reply, "playing");
}

}  // namespace
}  // namespace music
