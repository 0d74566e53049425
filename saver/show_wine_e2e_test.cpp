// The show of the Windows build (Pelmora.scr /s) under Wine, on an Xvfb of
// its own: what ends it and what does not, and the screen it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"
#include "toolkit/testing/wine_session.h"

namespace saver {
namespace {

namespace testing = imaging::testing;
using namespace std::chrono_literals;
using toolkit::testing::CaptionShown;
using toolkit::testing::CaptureScreen;
using toolkit::testing::Image;
using toolkit::testing::WaitUntil;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

// Puts the program's name in front of the arguments and hands the list to RunCommand. A result of
// 0 means the input was sent, which tests check where that input has to end the show.
int Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return toolkit::testing::RunCommand(argv);
}

// Each test writes its settings and pictures first, calls Start, then sends input with Xdotool and
// watches the screen or the process. The settings file and the picture folder both belong to
// folder_.
class ShowWineTest : public ::testing::Test {
 protected:
  explicit ShowWineTest(int width = 640, int height = 480) : wine_(width, height) {}

  // Settings for a quick, checkable show of the BMP pictures in the picture
  // folder, in order.
  void WriteSettings(int slideSpeed = 10, int waveSize = 0, int waveSpeed = 0,
                     const std::array<const char*, 4>& kinds = {"1", "0", "0", "0"}) const {
    // The keys have to stay exactly as they are, half-width katakana included, since a setting is
    // found by its name. The four kinds switch BMP, GIF, JPEG and WMF in that order, so the
    // default {"1", "0", "0", "0"} shows BMP alone.
    const std::map<std::string, std::string> values = {
        {"画像ﾁｪﾝｼﾞ", "0"},
        {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", std::to_string(slideSpeed)},
        {"波のｻｲｽﾞ", std::to_string(waveSize)},
        {"波のｽﾋﾟｰﾄﾞ", std::to_string(waveSpeed)},
        {"画像種類_0", kinds[0]},
        {"画像種類_1", kinds[1]},
        {"画像種類_2", kinds[2]},
        {"画像種類_3", kinds[3]},
        {"画像のﾌｫﾙﾀﾞ", WineSession::WindowsPath(folder_.Pictures())},
        {"BGM区分", "0"},
    };
    // ASSERT_TRUE needs a function returning void and leaves this helper alone: the failure is
    // recorded, but the calling test carries on.
    for (const auto& [key, value] : values) {
      ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, value, folder_.SettingsFile()));
    }
  }

  // The picture lands in the folder that WriteSettings names in the settings. StripedPixels gives
  // it the bands that CheckPictureAndMirror looks for.
  void AddStripedPicture(const std::string& name) const {
    ASSERT_TRUE(testing::WriteBmp(folder_.Pictures() + "/" + name,
                                  testing::StripedPixels(kPictureWidth, kPictureHeight, kBands, kBandRows)));
  }

  // Waits until the screen shows something lit.
  static Image WaitForPicture() {
    // Declared outside the lambda so that the last capture outlives the polling. When the wait
    // runs out, that capture is returned all the same, and the caller's own checks have to fail on
    // it.
    Image shot;
    WaitUntil(
        [&] {
          shot = CaptureScreen();
          return std::any_of(shot.pixels.begin(), shot.pixels.end(), Lit);
        },
        20s);
    return shot;
  }

  // Does nothing unless PELMORA_SCREENSHOTS names a folder, so ordinary runs leave no pictures
  // behind.
  static void Save(const Image& shot, const std::string& name) {
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) shot.SavePpm(std::string(folder) + "/" + name);
  }

  // Empty arguments stand for a start without a command line, which follows other rules for
  // movements and the pointer than /s does.
  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) {
    auto show = wine_.Start(folder_.Program(), arguments);
    // EXPECT rather than ASSERT, because this function returns a value. The process is handed back
    // even when no window appeared.
    EXPECT_TRUE(WaitUntil([] { return CaptionShown("Pelmora_Main"); }, 20s)) << "the saver window did not appear";
    // The window takes input once Wine has mapped and focused it.
    std::this_thread::sleep_for(500ms);
    return show;
  }

  // Members are destroyed in reverse order, so folder_ goes while wine_ still stands. A test's
  // process object is a local variable and goes before both.
  WineSession wine_;
  WindowsProgramFolder folder_;
};

TEST_F(ShowWineTest, PointerIsHiddenOnlyWhileAScreenSaverShowRuns) {
  WriteSettings();
  AddStripedPicture("stripes.bmp");
  // Each case pairs the arguments with whether the pointer must be visible during the show: hidden
  // with /s, visible without a command line.
  const std::pair<std::vector<std::string>, bool> cases[] = {{{"/s"}, false}, {{}, true}};
  for (const auto& [arguments, visible] : cases) {
    // The pointer is put at a known place and checked before every start, so a pointer left hidden
    // by the previous case is not taken for the work of this one.
    Xdotool({"mousemove", "300", "200"});
    ASSERT_TRUE(PointerVisible()) << "no pointer to begin with";
    auto show = Start(arguments);
    EXPECT_EQ(PointerVisible(), visible) << (arguments.empty() ? "no command line" : arguments[0]);
    Xdotool({"key", "space"});
    ASSERT_TRUE(show->WaitForExit(10s));
    EXPECT_TRUE(WaitUntil(PointerVisible, 5s)) << "the pointer is not back after the show";
  }
}

// BMP and GIF by our own readers, JPEG through WIC, WMF through GDI in a
// child process: each kind alone in the folder reaches the screen in its
// own colour.
TEST_F(ShowWineTest, EveryKindOfPictureShows) {
  struct Kind {
    const char* name;
    std::array<const char*, 4> switches;
    uint32_t colour;
  } const kinds[] = {
      {"solid.bmp", {"1", "0", "0", "0"}, 0xE02020},
      {"solid.gif", {"0", "1", "0", "0"}, 0x20E020},
      {"solid.jpg", {"0", "0", "1", "0"}, 0x2020E0},
      {"solid.wmf", {"0", "0", "0", "1"}, 0xE0C020},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = folder_.Pictures() + "/" + kind.name;
    const imaging::Pixels solid = testing::SolidPixels(kPictureWidth, kPictureHeight, kind.colour);
    // "solid." is six characters long, so substr(6) turns "solid.bmp" into "bmp". A new entry
    // needs a stem of five letters too.
    const std::string extension = std::string(kind.name).substr(6);
    // Stays false for an extension that has no writer below, so the assertion after the writers
    // catches a forgotten kind.
    bool written = false;
    if (extension == "bmp") written = testing::WriteBmp(file, solid);
    if (extension == "gif") written = testing::WriteGif(file, solid);
    if (extension == "jpg") written = testing::WriteJpeg(file, solid);
    if (extension == "wmf") {
      testing::WmfDrawing drawing(kPictureWidth, kPictureHeight);
      drawing.Rectangle(0, 0, kPictureWidth, kPictureHeight, kind.colour);
      written = drawing.Write(file);
    }
    ASSERT_TRUE(written);
    WriteSettings(100, 0, 0, kind.switches);
    auto show = Start({"/s"});
    // One pixel near the colour is enough, as nothing else on the screen is meant to have it. The
    // tolerance of 24 leaves room for the slight shifts of lossy JPEG.
    const bool shown = WaitUntil(
        [&] {
          const Image shot = CaptureScreen();
          return std::any_of(shot.pixels.begin(), shot.pixels.end(),
                             [&](uint32_t p) { return Distance(p, kind.colour) <= 24; });
        },
        20s);
    EXPECT_TRUE(shown) << "the picture did not reach the screen";
    EXPECT_EQ(Xdotool({"key", "space"}), 0);
    ASSERT_TRUE(show->WaitForExit(10s));
    // The folder is shared by all passes, so this picture has to go before the next kind can be
    // alone in it.
    std::filesystem::remove(file);
  }
}

// A small screen, so that the picture reaches the middle within seconds.
class SmallScreenShowWineTest : public ShowWineTest {
 protected:
  SmallScreenShowWineTest() : ShowWineTest(320, 240) {}
};

// The same checks of the screen as the Linux build's show passes.
TEST_F(SmallScreenShowWineTest, PictureGlidesAboveItsUpsideDownHalfHeightMirror) {
  WriteSettings(10, 0, 0);
  AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  WaitForPicture();
  // Look twice: the geometry must hold wherever the picture stands.
  std::this_thread::sleep_for(1800ms);
  const Image first = CaptureScreen();
  Save(first, "wine_show_first.ppm");
  const MirrorCheck atFirst = CheckPictureAndMirror(first, 320, 240);
  std::this_thread::sleep_for(500ms);
  const Image second = CaptureScreen();
  Save(second, "wine_show_second.ppm");
  const MirrorCheck atSecond = CheckPictureAndMirror(second, 320, 240);
  // The lines of both captures are added up, so one capture may contribute few of them as long as
  // the other makes up for it.
  EXPECT_GT(atFirst.lines + atSecond.lines, 40) << "too few mirror lines on the screen to judge";
  // Without a wave the mirror only leans.
  EXPECT_LE(atFirst.maxResidual, 2.0);
  EXPECT_LE(atSecond.maxResidual, 2.0);
  // And it moves: about 60 pixels a second at the fastest glide.
  const auto a = LitRun(first, 80);
  // Row 80 is halfway down the picture, which covers the upper 160 of the 240 rows.
  const auto b = LitRun(second, 80);
  ASSERT_TRUE(a && b);
  // Half the change of the sum is the shift of the middle: a run from 100 to 180 that becomes 130
  // to 210 gives (340 - 280) / 2 = 30. The absolute value accepts a glide to either side, as the
  // direction is drawn at random.
  const int moved = std::abs((b->first + b->second) - (a->first + a->second)) / 2;
  // Half a second at 60 pixels a second is about 30 pixels. The bounds are wide because taking the
  // captures costs time as well.
  EXPECT_GT(moved, 12);
  EXPECT_LT(moved, 80);

  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a key did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(SmallScreenShowWineTest, RippleBendsTheMirrorLinesButNotThePicture) {
  WriteSettings(10, 50, 400);
  AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  WaitForPicture();
  std::this_thread::sleep_for(2000ms);
  const Image shot = CaptureScreen();
  Save(shot, "wine_show_ripple.ppm");
  const MirrorCheck check = CheckPictureAndMirror(shot, 320, 240);
  EXPECT_GT(check.lines, 20);
  // Twice the residual of 2.0 that the mirror may have without a wave, so measuring error alone
  // does not pass for a ripple.
  EXPECT_GT(check.maxResidual, 4.0) << "no ripple in the mirror";
  EXPECT_LT(check.maxResidual, 27.0) << "more ripple than the wave size allows";
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a click did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowWineTest, AKeyEnds) {
  WriteSettings();
  auto show = Start({"/s"});
  // The wait must run out: this shows that the show does not end by itself before the key is sent.
  EXPECT_FALSE(show->WaitForExit(300ms));
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a key did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
  EXPECT_FALSE(CaptionShown("Pelmora_Main"));
}

TEST_F(ShowWineTest, AClickEnds) {
  WriteSettings();
  auto show = Start({"/s"});
  EXPECT_EQ(Xdotool({"click", "1"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s)) << "a click did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowWineTest, OnlyADiagonalMovementEndsTheScreenSaver) {
  WriteSettings();
  // Set before the start, because a jump from elsewhere during the show could change both
  // coordinates at once.
  Xdotool({"mousemove", "100", "100"});
  auto show = Start({"/s"});
  for (const char* x : {"300", "600", "50"}) {
    Xdotool({"mousemove", x, "100"});
    // Without the pause, Windows may merge waiting movements into one, and the steps would not be
    // seen separately.
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement along one axis ended the show";
  // One pixel on each axis from the last position (50, 100), and off both axes of the starting
  // point (100, 100) as well.
  Xdotool({"mousemove", "51", "101"});
  ASSERT_TRUE(show->WaitForExit(10s)) << "a diagonal movement did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowWineTest, WithoutACommandLineMovementsAreIgnoredButAKeyEnds) {
  WriteSettings();
  Xdotool({"mousemove", "100", "100"});
  auto show = Start({});
  // The same number serves as x and y, so each step is diagonal and would end a show started with
  // /s. All three stay within the 480 rows.
  for (const char* xy : {"300", "400", "200"}) {
    Xdotool({"mousemove", xy, xy});
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement ended a show started without a command line";
  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

}  // namespace
}  // namespace saver

namespace saver {
namespace {

// A camera's sideways JPEG (EXIF orientation 6: turn a quarter clockwise)
// stands upright on the screen, as our EXIF reader tells WIC's pixels.
TEST_F(SmallScreenShowWineTest, AJpegIsTurnedAsItsExifOrientationSays) {
  WriteSettings(10, 0, 0, {"0", "0", "1", "0"});
  // Any two of these differ by 192 in at least one channel, so a tolerance of 40 cannot confuse
  // them.
  constexpr uint32_t kRed = 0xE02020, kGreen = 0x20E020, kBlue = 0x2020E0, kYellow = 0xE0E020;
  // Stored wide; upright it is tall: top-left blue, top-right red,
  // bottom-left yellow, bottom-right green.
  ASSERT_TRUE(testing::WriteJpeg(folder_.Pictures() + "/turned.jpg",
                                 testing::QuadrantPixels(kPictureHeight, kPictureWidth, kRed, kGreen, kBlue, kYellow),
                                 {95, 6, false}));
  auto show = Start({"/s"});
  WaitForPicture();
  // Gives the picture time to come wholly onto the screen; a run cut off by the edge would fail
  // the width check.
  std::this_thread::sleep_for(1500ms);
  const Image shot = CaptureScreen();
  Save(shot, "wine_show_turned.ppm");
  // 160 rows high at 320 x 240, a quarter of that wide.
  for (const auto& [y, left, right] : {std::tuple(20, kBlue, kRed), std::tuple(140, kYellow, kGreen)}) {
    // The quadrants meet at row 80, so row 20 crosses the upper two and row 140 the lower two.
    const auto run = LitRun(shot, y);
    ASSERT_TRUE(run) << "row " << y;
    EXPECT_NEAR(run->second - run->first, 40, 3) << "row " << y;
    // Both samples lie a little inside the edges, away from JPEG blur: for a run from 100 to 140
    // they are columns 105 and 134, on either side of the middle at 120.
    EXPECT_LE(Distance(shot.At(run->first + 5, y), left), 40) << "row " << y;
    EXPECT_LE(Distance(shot.At(run->second - 6, y), right), 40) << "row " << y;
  }
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(show->WaitForExit(10s));
}

}  // namespace
}  // namespace saver
