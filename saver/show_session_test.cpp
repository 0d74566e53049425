/*
 * Drives a ShowSession through music, timers, keys, clicks and pointer movements with fakes in
 * place of the devices and the system, so no real show runs. Each fixture builds one session over
 * its own fakes; a test feeds it events and then compares the calls the fakes recorded with the
 * exact list expected. Time is passed in as plain numbers, so the timer tests need no waiting.
 * Each fake keeps its own list, so order is checked within the music, system or pointer calls but
 * not between them.
 */
#include "saver/show_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/fakes.h"

namespace saver {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes each command by name in call order. Tests compare the whole list, so an unexpected extra
// call fails them as surely as a missing one.
class RecordingMusic final : public music::ShowMusic {
 public:
  std::vector<std::string> calls;
  // What CdMonitorActive answers. Setting it to false makes the CD monitor look as if it had given
  // up.
  bool monitorActive = true;
  void CdOpen() override { calls.push_back("CdOpen"); }
  void CdMonitor() override { calls.push_back("CdMonitor"); }
  // Not recorded: how often the session asks is left open, and the expected lists hold commands
  // only.
  bool CdMonitorActive() const override { return monitorActive; }
  void CdPreviousTrack() override { calls.push_back("CdPreviousTrack"); }
  void CdNextTrack() override { calls.push_back("CdNextTrack"); }
  void CdClose() override { calls.push_back("CdClose"); }
  void Mp3Start() override { calls.push_back("Mp3Start"); }
  void Mp3Monitor() override { calls.push_back("Mp3Monitor"); }
  void Mp3Close() override { calls.push_back("Mp3Close"); }
  void WavStart() override { calls.push_back("WavStart"); }
  void WavStop() override { calls.push_back("WavStop"); }
};

// A show with fakes all round; the pointer starts hidden for "S" as Main
// leaves it.
struct ShowFixture {
  // The defaults give a show without music on platform 2, where a click or key ends the show
  // without a password question.
  explicit ShowFixture(ShowMode mode, int16_t bgmKind = 0, std::string bgmFile = "",
                       uint32_t platform = 2) {
    settings.BgmKind = bgmKind;
    settings.BgmFile = std::move(bgmFile);
    system.platformId = platform;
    if (mode == ShowMode::kScreenSaver) pointer.count = -1;
    // Built in the body, once settings and pointer are ready. The callbacks capture this, so a
    // fixture must stay where it was constructed.
    session = std::make_unique<ShowSession>(
        mode, settings,
        SessionServices{music, system, pointer, [this] { return position; }, [this] { ++mirrorFreed; }, 77});
  }
  // MouseMove takes no coordinates; the session fetches them through the position callback, so the
  // position has to be set first.
  void MoveTo(int x, int y) {
    position = PointerPosition{x, y};
    session->MouseMove();
  }

  settings::Settings settings;
  RecordingMusic music;
  toolkit::testing::FakeSystemServices system;
  toolkit::testing::FakePointer pointer;
  // Read afresh through the callback, so a change counts from the next MouseMove on. nullopt plays
  // a position that cannot be read.
  std::optional<PointerPosition> position = PointerPosition{100, 100};
  // A count and not a flag, so that freeing twice would show.
  int mirrorFreed = 0;
  // Declared last and therefore destroyed first, while the fakes and the fields its callbacks use
  // still exist.
  std::unique_ptr<ShowSession> session;
};

TEST(ShowSession, MusicIsChosenByTheFileEndingInAnyCase) {
  struct Case {
    int16_t kind;
    std::string file;
    MusicChoice choice;
  };
  // Only kind 2 looks at the file, and only at its last letters: "mp3" and "/music/wav" match
  // without a dot. Kind 1 means the CD whatever the file is, and kinds 0 and 3 stay silent even
  // with a playable one.
  const Case cases[] = {
      {2, "/music/Song.wav", MusicChoice::kWav}, {2, "/music/song.Mp3", MusicChoice::kMp3},
      {2, "/music/song.MP3", MusicChoice::kMp3}, {2, "/music/song.ogg", MusicChoice::kNone},
      {2, "mp3", MusicChoice::kMp3},             {2, "", MusicChoice::kNone},
      {2, "/music/wav", MusicChoice::kWav},      {1, "/music/song.mp3", MusicChoice::kCd},
      {0, "/music/song.mp3", MusicChoice::kNone}, {3, "/music/song.wav", MusicChoice::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseMusic(c.kind, c.file), c.choice) << c.kind << " " << c.file;
}

TEST(ShowSession, StartingTheMusicEnablesOnlyItsTimer) {
  struct Case {
    int16_t kind;
    std::string file;
    std::vector<std::string> calls;
    bool mp3Watch, cdWatch;
  };
  // Wav music needs no watching, so it starts with both timers off. An ending that is not known,
  // as in "a.mid", starts nothing at all.
  const Case cases[] = {
      {1, "", {"CdOpen"}, false, true},
      {2, "a.WAV", {"WavStart"}, false, false},
      {2, "a.mp3", {"Mp3Start"}, true, false},
      {2, "a.mid", {}, false, false},
      {0, "a.mp3", {}, false, false},
  };
  for (const Case& c : cases) {
    ShowFixture show(ShowMode::kScreenSaver, c.kind, c.file);
    show.session->StartMusic(0);
    EXPECT_EQ(show.music.calls, c.calls) << c.file;
    EXPECT_EQ(show.session->Mp3WatchEnabled(), c.mp3Watch) << c.file;
    EXPECT_EQ(show.session->CdWatchEnabled(), c.cdWatch) << c.file;
  }
}

TEST(ShowSession, TimersTickAtTheirIntervalsAndTheCdMonitorCanGiveUp) {
  ShowFixture mp3(ShowMode::kScreenSaver, 2, "x.mp3");
  mp3.session->StartMusic(1000);
  for (int64_t t = 1000; t <= 4000; t += 50) mp3.session->RunTimers(t);
  // Started at 1000 with an interval of 1000, the timer ticks at 2000, 3000 and 4000; the calls in
  // between do nothing.
  EXPECT_THAT(mp3.music.calls, ElementsAre("Mp3Start", "Mp3Monitor", "Mp3Monitor", "Mp3Monitor"));
  // A stalled loop gets one tick, not a burst.
  mp3.session->RunTimers(9000);
  // Several intervals have passed since 4000, yet only one call joins the four already there.
  EXPECT_EQ(mp3.music.calls.size(), 5u);
  EXPECT_EQ(mp3.session->UntilNextTimer(9000), 1000);

  ShowFixture cd(ShowMode::kScreenSaver, 1);
  cd.session->StartMusic(0);
  // The CD interval is 200: nothing is due at 199, and the first tick comes at 200.
  cd.session->RunTimers(199);
  cd.session->RunTimers(200);
  cd.session->RunTimers(400);
  cd.music.monitorActive = false;
  cd.session->RunTimers(600);
  // The tick at 600 still called CdMonitor, but found it inactive and switched the watch off, so
  // this one adds no call.
  cd.session->RunTimers(800);
  EXPECT_THAT(cd.music.calls, ElementsAre("CdOpen", "CdMonitor", "CdMonitor", "CdMonitor"));
  EXPECT_FALSE(cd.session->CdWatchEnabled());
  // With no timer enabled there is no next tick to wait for, which is nullopt and not zero.
  EXPECT_EQ(cd.session->UntilNextTimer(800), std::nullopt);
  // The monitor gave up: the end leaves the CD device alone.
  cd.session->KeyDown(13);
  EXPECT_TRUE(cd.session->Ended());
  EXPECT_EQ(cd.music.calls.back(), "CdMonitor");
}

TEST(ShowSession, ArrowKeysStepTheCdTracksOtherwiseEveryKeyEnds) {
  struct Case {
    int16_t kind;
    int key;
    std::string musicCall;  // empty: the show ends
  };
  const Case cases[] = {
      {1, kKeyLeft, "CdPreviousTrack"}, {1, kKeyRight, "CdNextTrack"}, {1, 38, ""},
      {0, kKeyLeft, ""},                {2, kKeyRight, ""},            {0, 65, ""},
  };
  for (const Case& c : cases) {
    ShowFixture show(ShowMode::kScreenSaver, c.kind, "x.wav");
    // StartMusic was never called: the arrows step tracks by the configured kind alone, so the
    // list holds just the one track call.
    show.session->KeyDown(c.key);
    EXPECT_EQ(show.session->Ended(), c.musicCall.empty()) << c.kind << " " << c.key;
    if (!c.musicCall.empty()) {
      EXPECT_THAT(show.music.calls, ElementsAre(c.musicCall));
    }
  }
}

TEST(ShowSession, EndShowUndoesTheStartInOrder) {
  ShowFixture cd(ShowMode::kScreenSaver, 1);
  cd.session->StartMusic(0);
  cd.session->MouseDown();
  EXPECT_TRUE(cd.session->StopRequested());
  EXPECT_TRUE(cd.session->Ended());
  EXPECT_THAT(cd.music.calls, ElementsAre("CdOpen", "CdClose"));
  // PlatformId comes first because the platform decides whether a password is asked; on 2 it is
  // not, and the clean-up follows directly.
  EXPECT_THAT(cd.system.calls, ElementsAre("PlatformId", "SetScreenSaverRunning 0", "SetScreenSaveActive 1"));
  EXPECT_TRUE(cd.pointer.Visible());
  EXPECT_EQ(cd.mirrorFreed, 1);

  // An empty command line: no password, no mark, the pointer untouched.
  ShowFixture plain(ShowMode::kPlain, 2, "x.wav");
  plain.session->StartMusic(0);
  plain.session->KeyDown(32);
  EXPECT_THAT(plain.music.calls, ElementsAre("WavStart", "WavStop"));
  EXPECT_THAT(plain.system.calls, ElementsAre("SetScreenSaveActive 1"));
  EXPECT_THAT(plain.pointer.calls, IsEmpty());

  ShowFixture mp3(ShowMode::kScreenSaver, 2, "x.mp3");
  mp3.session->StartMusic(0);
  mp3.session->Terminate();
  EXPECT_THAT(mp3.music.calls, ElementsAre("Mp3Start", "Mp3Close"));
  EXPECT_FALSE(mp3.session->Mp3WatchEnabled());
  // Once ended, nothing more happens.
  mp3.session->KeyDown(32);
  // Had the MP3 watch stayed on, a tick would be long overdue by 5000 and would add a third call.
  mp3.session->RunTimers(5000);
  EXPECT_EQ(mp3.music.calls.size(), 2u);
  EXPECT_EQ(mp3.mirrorFreed, 1);
}

TEST(ShowSession, OnlyADiagonalMovementAfterTheFirstEndsTheShow) {
  struct Case {
    ShowMode mode;
    std::vector<PointerPosition> moves;
    bool ends;
  };
  // Movements are compared with the reference, not with the one before. In the fifth case the last
  // step is one pixel along y, but against (100, 100) it differs by 800 and 1, so the show ends.
  const Case cases[] = {
      {ShowMode::kScreenSaver, {{100, 100}}, false},                          // the first only sets the reference
      {ShowMode::kScreenSaver, {{100, 100}, {101, 101}}, true},               // one pixel on each axis
      {ShowMode::kScreenSaver, {{100, 100}, {900, 100}, {0, 100}}, false},    // straight along x
      {ShowMode::kScreenSaver, {{100, 100}, {100, 5}}, false},                // straight along y
      {ShowMode::kScreenSaver, {{100, 100}, {900, 100}, {900, 101}}, true},   // both differ from the reference
      {ShowMode::kPlain, {{100, 100}, {300, 300}, {500, 7}}, false},      // no command line: movements never count
  };
  for (const Case& c : cases) {
    ShowFixture show(c.mode);
    for (const auto& p : c.moves) show.MoveTo(p.x, p.y);
    EXPECT_EQ(show.session->Ended(), c.ends) << static_cast<int>(c.mode) << " after " << c.moves.size() << " moves";
  }
  // An unreadable position counts as (0, 0).
  ShowFixture unreadable(ShowMode::kScreenSaver);
  unreadable.MoveTo(5, 5);
  // Set directly, as MoveTo would put a position back. The reference (5, 5) differs from (0, 0) on
  // both axes, so this counts as diagonal.
  unreadable.position = std::nullopt;
  unreadable.session->MouseMove();
  EXPECT_TRUE(unreadable.session->Ended());
}

TEST(ShowSession, PasswordStepOfTheOlderSystemFamily) {
  struct Case {
    ShowMode mode;
    uint32_t platform;
    std::optional<int32_t> answer;
    bool asked, ends;
  };
  // The rows that expect no question carry the refusing answer 0, so a question asked by mistake
  // would also keep the show from ending.
  const Case cases[] = {
      {ShowMode::kScreenSaver, 2, 0, false, true},  // the NT family (and Linux) owns the password
      {ShowMode::kScreenSaver, 1, 1, true, true},   // accepted
      {ShowMode::kScreenSaver, 1, 0, true, false},  // refused
      {ShowMode::kScreenSaver, 1, std::nullopt, true, true},  // no password service: nothing to check against
      {ShowMode::kPlain, 1, 0, false, true},    // no command line: never asked
  };
  for (const Case& c : cases) {
    ShowFixture show(c.mode, 0, "", c.platform);
    show.system.passwordAnswer = c.answer;
    show.session->MouseDown();
    // Exactly one question counts as asked; a second would fail the case too.
    const bool asked = std::count(show.system.calls.begin(), show.system.calls.end(), "VerifyPassword") == 1;
    EXPECT_EQ(asked, c.asked) << static_cast<int>(c.mode) << " " << c.platform;
    EXPECT_EQ(show.session->Ended(), c.ends) << static_cast<int>(c.mode) << " " << c.platform;
  }
}

TEST(ShowSession, RefusedPasswordHidesThePointerKeepsTheMarkAndResetsTheReference) {
  ShowFixture show(ShowMode::kScreenSaver, 1, "", 1);
  show.session->StartMusic(0);
  show.system.passwordAnswer = 0;
  // The first movement only sets the reference to (10, 10); no password is asked yet.
  show.MoveTo(10, 10);
  show.MoveTo(20, 20);  // counted: asks, refused
  EXPECT_FALSE(show.session->Ended());
  EXPECT_FALSE(show.session->StopRequested());
  EXPECT_THAT(show.pointer.calls, ElementsAre(true, false));  // shown for the dialog, hidden again
  EXPECT_FALSE(show.pointer.Visible());
  EXPECT_THAT(show.system.calls, ElementsAre("PlatformId", "VerifyPassword"));  // the mark stays set
  EXPECT_THAT(show.music.calls, ElementsAre("CdOpen"));
  EXPECT_TRUE(show.session->CdWatchEnabled());
  EXPECT_EQ(show.mirrorFreed, 0);

  // The next movement only sets a new reference, however far it goes.
  show.MoveTo(500, 600);
  // Against the old reference (10, 10) this movement would have been diagonal and asked again. The
  // count still being 2 shows that the refusal dropped that reference.
  EXPECT_EQ(show.system.calls.size(), 2u);
  // Then an accepted password ends it.
  show.system.passwordAnswer = 1;
  // One pixel on each axis from the new reference (500, 600) is enough to ask again.
  show.MoveTo(501, 601);
  EXPECT_TRUE(show.session->Ended());
  EXPECT_TRUE(show.pointer.Visible());
  EXPECT_THAT(show.music.calls, ElementsAre("CdOpen", "CdClose"));
}

}  // namespace
}  // namespace saver
