// The whole program as a new user starts it: a copy of the binary with a
// settings file beside it naming the music, run under Xvfb with SDL's disk
// audio driver, its output measured tone by tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "music/testing/tone_meter.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"
#include "toolkit/text_encoding.h"

namespace music {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::RunCommand;
using toolkit::testing::TempFolder;
using toolkit::testing::WaitUntil;
using toolkit::testing::XvfbServer;

const std::vector<int> kTones = {440, 660, 880};

class MusicShowTest : public ::testing::Test {
 protected:
  MusicShowTest() {
    std::filesystem::copy_file(PELMORA_BINARY, program_);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  void WriteSettings(const std::string& lines) {
    folder_.Write("Pelmora.ini", *toolkit::Utf8ToCp932("[Section]\r\n" + lines));
  }

  // Starts the show and waits for its window.
  std::unique_ptr<ChildProcess> StartShow(std::map<std::string, std::string> environment = {}) {
    environment["SDL_AUDIODRIVER"] = "disk";
    environment["SDL_DISKAUDIOFILE"] = output_;
    auto show = std::make_unique<ChildProcess>(std::vector<std::string>{program_}, environment, folder_.Path());
    EXPECT_TRUE(WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 5s));
    return show;
  }

  static void Key(const std::string& key) { RunCommand({"xdotool", "key", key}); }

  // What the disk driver has written so far, in milliseconds of sound. On a
  // busy machine the driver falls behind real time (it sleeps one buffer's
  // length after each buffer), so waits for so much heard go by this clock.
  int HeardMs() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(output_, error);
    return error ? 0 : static_cast<int>(bytes * 1000 / (testing::kMeterRate * 4));
  }

  std::vector<testing::ToneRun> Heard() const {
    return testing::ToneRuns(testing::HeardTones(testing::ReadLeftChannel(output_), kTones));
  }

  XvfbServer server_{640, 480};
  TempFolder folder_;
  const std::string program_ = folder_ / "pelmora";
  const std::string output_ = folder_ / "heard.raw";
};

TEST_F(MusicShowTest, AnMp3InTheSettingsIsHeardAgainAfterItEnds) {
  folder_.MakeFolder("my music");
  const std::string wav = folder_ / "tone.wav";
  const std::string mp3 = folder_ / "my music/song one.mp3";
  ASSERT_EQ(RunCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440", "vol",
                        "0.4"}),
            0);
  ASSERT_EQ(RunCommand({"lame", "--quiet", wav, mp3}), 0);
  WriteSettings("BGM区分= 2\r\nBGMﾌｧｲﾙ=" + mp3 + "\r\n");

  auto show = StartShow();
  EXPECT_TRUE(WaitUntil([&] { return HeardMs() >= 4500; }, 10s)) << HeardMs() << " ms heard";
  EXPECT_FALSE(show->Exited());
  Key("x");
  EXPECT_TRUE(show->WaitForExit(3s));

  const auto runs = Heard();
  // A restart may follow the end without an audible gap, when the tick falls
  // right there: the tone heard longer than the file lasts is what counts.
  const auto sounds = testing::Sounds(runs);
  ASSERT_FALSE(sounds.empty()) << testing::Describe(runs);
  int heardMs = 0;
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(sounds[i].tone, 440);
    heardMs += sounds[i].lengthMs;
    if (i + 1 < sounds.size()) {
      EXPECT_LE(sounds[i + 1].startMs - (sounds[i].startMs + sounds[i].lengthMs), 1100) << testing::Describe(runs);
    }
  }
  EXPECT_GE(heardMs, 3000) << "not heard again: " << testing::Describe(runs);
}

// A WAV whose header names 0 channels crashed the show with SIGFPE inside
// the mixer at every start. Such a file is silence for that show.
TEST_F(MusicShowTest, AWavWithABrokenHeaderIsSilenceAndTheShowRuns) {
  const std::string good = folder_ / "good.wav";
  ASSERT_EQ(RunCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", "wavpcm", good, "synth", "1", "sine",
                        "440"}),
            0);
  const std::string bytes = toolkit::testing::ReadFile(good);
  ASSERT_EQ(bytes.compare(36, 4, "data"), 0) << "sox wrote chunks before the samples";
  struct Case {
    const char* label;
    size_t offset;  // of the 16-bit field set to 0
  } const cases[] = {{"no channels", 22}, {"no block", 32}, {"no bits", 34}};
  for (const auto& c : cases) {
    std::string broken = bytes;
    broken[c.offset] = broken[c.offset + 1] = '\0';
    const std::string file = folder_.Write(std::string(c.label) + ".wav", broken);
    WriteSettings("BGM区分= 2\r\nBGMﾌｧｲﾙ=" + file + "\r\n");
    const std::string errors = folder_ / "errors.txt";
    ChildProcess show({program_}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", output_}}, folder_.Path(),
                      errors);
    ASSERT_TRUE(WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 5s)) << c.label;
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(show.Exited()) << c.label << ": ended with status " << show.ExitStatus();
    Key("x");
    ASSERT_TRUE(show.WaitForExit(3s)) << c.label;
    EXPECT_EQ(show.ExitStatus(), 0) << c.label;
    EXPECT_NE(toolkit::testing::ReadFile(errors).find("is not played"), std::string::npos) << c.label;
    EXPECT_TRUE(testing::Sounds(Heard()).empty()) << c.label << ": " << testing::Describe(Heard());
    ASSERT_TRUE(WaitUntil([] { return !toolkit::testing::CaptionShown("Pelmora_Main"); }, 3s));
  }
}

TEST_F(MusicShowTest, TheArrowKeysStepThroughTheDiscAndOtherKeysEndTheShow) {
  std::string bin;
  std::string cue = "FILE \"tracks.bin\" BINARY\n";
  for (size_t t = 0; t < kTones.size(); ++t) {
    for (int i = 0; i < 2 * 44100; ++i) {
      const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * kTones[t] * i / 44100.0)));
      for (int channel = 0; channel < 2; ++channel) bin += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    }
    cue += "  TRACK 0" + std::to_string(t + 1) + " AUDIO\n    INDEX 01 00:0" + std::to_string(2 * t) + ":00\n";
  }
  folder_.Write("cd/tracks.bin", bin);
  WriteSettings("BGM区分= 1\r\nBGMﾘﾋﾟｰﾄ= 0\r\n");

  auto show = StartShow({{"PELMORA_CDROM", folder_.Write("cd/disc image.cue", cue)}});
  std::this_thread::sleep_for(800ms);
  Key("Right");
  std::this_thread::sleep_for(800ms);
  Key("Left");
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(show->Exited()) << "an arrow key ended the show";
  Key("x");
  EXPECT_TRUE(show->WaitForExit(3s));

  const auto sounds = testing::Sounds(Heard());
  ASSERT_GE(sounds.size(), 3u) << testing::Describe(Heard());
  EXPECT_EQ(sounds[0].tone, 440) << testing::Describe(sounds);
  EXPECT_EQ(sounds[1].tone, 660) << testing::Describe(sounds);
  EXPECT_NEAR(sounds[1].lengthMs, 800, 250) << testing::Describe(sounds);
  EXPECT_EQ(sounds[2].tone, 440) << testing::Describe(sounds);
}

// With no sound card, ALSA wrote eight lines of its own into the log of
// whoever hosts the show; the show says it in one, and goes on.
TEST_F(MusicShowTest, WithoutASoundCardTheLogGetsOneLineOfOursAndNoneOfALSAs) {
  const std::string wav = folder_ / "tone.wav";
  const std::string mp3 = folder_ / "song.mp3";
  ASSERT_EQ(RunCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"}), 0);
  ASSERT_EQ(RunCommand({"lame", "--quiet", wav, mp3}), 0);
  WriteSettings("BGM区分= 2\r\nBGMﾌｧｲﾙ=" + mp3 + "\r\n");
  const std::string log = folder_ / "log.txt";
  const std::string alsa = folder_.Write("asound.conf", testing::kNoCardAlsaConfig);
  ChildProcess show({program_}, {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "PelmoraNoSuchCard"}, {"ALSA_CONFIG_PATH", alsa}},
                    folder_.Path(), log);
  ASSERT_TRUE(WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return toolkit::testing::ReadFile(log).find("no sound output") != std::string::npos; }, 10s))
      << toolkit::testing::ReadFile(log);
  EXPECT_FALSE(show.Exited()) << "the show ended without sound";
  Key("space");
  ASSERT_TRUE(show.WaitForExit(5s));
  const std::string said = toolkit::testing::ReadFile(log);
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace music
