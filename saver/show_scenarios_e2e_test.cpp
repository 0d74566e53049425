// The show's scenarios that every build and window system passes, each
// written once: the Linux test program runs them on pelmora under X, the
// Wayland one on pelmora under a headless sway, the Wine one on Pelmora.scr
// (saver/testing/show_driver.h). What one alone has (a screen-saver host's
// window, signals, X's own set-ups, outputs that come and go) is tested in
// show_e2e_test.cpp and show_wayland_e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_driver.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"

namespace saver {
namespace {

namespace pictures = imaging::testing;
using namespace std::chrono_literals;
using toolkit::testing::Image;
using toolkit::testing::WaitUntil;

class ShowScenario : public ::testing::Test {
 protected:
  explicit ShowScenario(int width = 1024, int height = 768) : driver_(testing::MakeShowDriver(width, height)) {}

  // Waits until the screen shows something lit.
  Image WaitForPicture() const {
    Image shot;
    WaitUntil(
        [&] {
          shot = driver_->Screenshot();
          return std::any_of(shot.pixels.begin(), shot.pixels.end(), Lit);
        },
        20s);
    return shot;
  }

  void Save(const Image& shot, const std::string& name) const {
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) {
      shot.SavePpm(std::string(folder) + "/" + driver_->ScreenshotPrefix() + "_" + name + ".ppm");
    }
  }

  // The show ends within the driver's limit, with status 0.
  void ExpectEnded(toolkit::testing::ChildProcess& show, const char* what) const {
    ASSERT_TRUE(show.WaitForExit(driver_->EndLimit())) << what << " did not end the show";
    EXPECT_EQ(show.ExitStatus(), 0);
  }

  std::unique_ptr<testing::ShowDriver> driver_;
};

// A small screen, so that the picture reaches the middle within seconds.
class SmallScreenShowScenario : public ShowScenario {
 protected:
  SmallScreenShowScenario() : ShowScenario(320, 240) {}
};

TEST_F(SmallScreenShowScenario, PictureGlidesAboveItsUpsideDownHalfHeightMirror) {
  driver_->WriteSettings(10, 0, 0);
  driver_->AddStripedPicture("stripes.bmp");
  auto show = driver_->Start({"/s"});
  WaitForPicture();
  // Look twice: the geometry must hold wherever the picture stands.
  std::this_thread::sleep_for(1800ms);
  const Image first = driver_->Screenshot();
  Save(first, "first");
  std::this_thread::sleep_for(500ms);
  const Image second = driver_->Screenshot();
  Save(second, "second");
  CheckGlide(first, second, 320, 240);

  EXPECT_TRUE(driver_->TypeKey("space"));
  ExpectEnded(*show, "a key");
  EXPECT_FALSE(driver_->ShowWindowShown());
}

TEST_F(SmallScreenShowScenario, RippleBendsTheMirrorLinesButNotThePicture) {
  driver_->WriteSettings(10, 50, 400);
  driver_->AddStripedPicture("stripes.bmp");
  auto show = driver_->Start({"/s"});
  WaitForPicture();
  std::this_thread::sleep_for(2000ms);
  const Image shot = driver_->Screenshot();
  Save(shot, "ripple");
  CheckRipple(shot, 320, 240);
  EXPECT_TRUE(driver_->Click());
  ExpectEnded(*show, "a click");
}

// A camera's sideways JPEG (EXIF orientation 6: turn a quarter clockwise)
// stands upright on the screen.
TEST_F(SmallScreenShowScenario, AJpegIsTurnedAsItsExifOrientationSays) {
  driver_->WriteSettings(10, 0, 0, {"0", "0", "1", "0", "0"});
  constexpr uint32_t kRed = 0xE02020, kGreen = 0x20E020, kBlue = 0x2020E0, kYellow = 0xE0E020;
  // Stored wide; upright it is tall: top-left blue, top-right red,
  // bottom-left yellow, bottom-right green.
  ASSERT_TRUE(pictures::WriteJpeg(driver_->Pictures() + "/turned.jpg",
                                  pictures::QuadrantPixels(kPictureHeight, kPictureWidth, kRed, kGreen, kBlue, kYellow),
                                  {95, 6, false}));
  auto show = driver_->Start({"/s"});
  WaitForPicture();
  std::this_thread::sleep_for(1500ms);
  const Image shot = driver_->Screenshot();
  Save(shot, "turned");
  // 160 rows high at 320 x 240, a quarter of that wide.
  for (const auto& [y, left, right] : {std::tuple(20, kBlue, kRed), std::tuple(140, kYellow, kGreen)}) {
    const auto run = LitRun(shot, y);
    ASSERT_TRUE(run) << "row " << y;
    EXPECT_NEAR(run->second - run->first, 40, 3) << "row " << y;
    EXPECT_LE(Distance(shot.At(run->first + 5, y), left), 40) << "row " << y;
    EXPECT_LE(Distance(shot.At(run->second - 6, y), right), 40) << "row " << y;
  }
  EXPECT_TRUE(driver_->TypeKey("space"));
  ExpectEnded(*show, "a key");
}

// BMP and GIF by our own readers, JPEG and WMF by the platform's decoders:
// each kind alone in the folder reaches the screen in its own colour.
TEST_F(ShowScenario, EveryKindOfPictureShows) {
  struct Kind {
    const char* name;
    std::array<const char*, 5> switches;
    uint32_t colour;
  } const kinds[] = {
      {"solid.bmp", {"1", "0", "0", "0", "0"}, 0xE02020},
      {"solid.gif", {"0", "1", "0", "0", "0"}, 0x20E020},
      {"solid.jpg", {"0", "0", "1", "0", "0"}, 0x2020E0},
      {"solid.wmf", {"0", "0", "0", "1", "0"}, 0xE0C020},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = driver_->Pictures() + "/" + kind.name;
    const imaging::Pixels solid = pictures::SolidPixels(kPictureWidth, kPictureHeight, kind.colour);
    const std::string extension = std::string(kind.name).substr(6);
    bool written = false;
    if (extension == "bmp") written = pictures::WriteBmp(file, solid);
    if (extension == "gif") written = pictures::WriteGif(file, solid);
    if (extension == "jpg") written = pictures::WriteJpeg(file, solid);
    if (extension == "wmf") {
      pictures::WmfDrawing drawing(kPictureWidth, kPictureHeight);
      drawing.Rectangle(0, 0, kPictureWidth, kPictureHeight, kind.colour);
      written = drawing.Write(file);
    }
    ASSERT_TRUE(written);
    driver_->WriteSettings(100, 0, 0, kind.switches);
    auto show = driver_->Start({"/s"});
    const bool shown = WaitUntil(
        [&] {
          const Image shot = driver_->Screenshot();
          return std::any_of(shot.pixels.begin(), shot.pixels.end(),
                             [&](uint32_t p) { return Distance(p, kind.colour) <= 24; });
        },
        20s);
    EXPECT_TRUE(shown) << "the picture did not reach the screen";
    EXPECT_TRUE(driver_->TypeKey("space"));
    ExpectEnded(*show, "a key");
    std::filesystem::remove(file);
  }
}

// A library whose pictures all lie in year and month folders: with the
// subfolders chosen, the show draws them, in the order of their paths.
TEST_F(ShowScenario, PicturesInSubfoldersAreShownInPathOrder) {
  const uint32_t first = 0xE02020, second = 0x2020E0;
  std::filesystem::create_directories(driver_->Pictures() + "/2023/12");
  std::filesystem::create_directories(driver_->Pictures() + "/2024/06");
  driver_->AddSolidPicture("2024/06/IMG_0001.bmp", second);
  driver_->AddSolidPicture("2023/12/IMG_0001.bmp", first);
  driver_->WriteSettings(100, 0, 0);
  ASSERT_TRUE(settings::WriteIniValue(settings::kSection, "ｻﾌﾞﾌｫﾙﾀﾞ", "1", driver_->SettingsFile()));
  auto show = driver_->Start({"/s"});
  const auto shows = [&](uint32_t colour) {
    const Image shot = driver_->Screenshot();
    return std::any_of(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t p) { return Distance(p, colour) <= 24; });
  };
  EXPECT_TRUE(WaitUntil([&] { return shows(first); }, 20s)) << "the first folder's picture did not reach the screen";
  EXPECT_TRUE(WaitUntil([&] { return shows(second); }, 30s)) << "the next folder's picture did not follow";
  EXPECT_TRUE(driver_->TypeKey("space"));
  ExpectEnded(*show, "a key");
}

// A change of the resolution while the show runs lays the show out again
// at the new size: the picture takes two thirds of the new height, its
// mirror below, over the whole screen.
TEST_F(ShowScenario, AResolutionChangeLaysTheShowOutAgain) {
  driver_->WriteSettings(10, 0, 0);
  driver_->AddStripedPicture("stripes.bmp");
  auto show = driver_->Start({"/s"});
  WaitForPicture();
  if (!driver_->ChangeResolution(800, 600)) GTEST_SKIP() << "this build's show follows a window manager's resize only";
  // The picture glides on at its new height; near the middle its mirror
  // lies wholly on the screen too.
  Image shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = driver_->Screenshot();
        const auto run = LitRun(shot, 100);
        return shot.width == 800 && run && run->first > 250 && run->second < 550;
      },
      15s))
      << "the picture did not glide into the middle of the new screen";
  Save(shot, "resolution");
  ASSERT_EQ(shot.width, 800);
  EXPECT_GT(CheckPictureAndMirror(shot, 800, 600).lines, 10);
  EXPECT_TRUE(driver_->TypeKey("space"));
  ExpectEnded(*show, "a key");
}

TEST_F(ShowScenario, PointerIsHiddenOnlyWhileAScreenSaverShowRuns) {
  driver_->WriteSettings();
  driver_->AddStripedPicture("stripes.bmp");
  const std::pair<std::vector<std::string>, bool> cases[] = {{{"/s"}, false}, {{}, true}};
  for (const auto& [arguments, visible] : cases) {
    driver_->MovePointerTo(300, 200);
    const std::optional<bool> before = driver_->PointerVisible();
    if (!before) GTEST_SKIP() << "this driver cannot see the pointer";
    ASSERT_TRUE(*before) << "no pointer to begin with";
    auto show = driver_->Start(arguments);
    EXPECT_EQ(driver_->PointerVisible(), std::optional<bool>(visible)) << (arguments.empty() ? "no command line" : arguments[0]);
    driver_->TypeKey("space");
    ExpectEnded(*show, "a key");
    EXPECT_TRUE(WaitUntil([&] { return driver_->PointerVisible() == std::optional<bool>(true); }, driver_->PointerLag())) << "the pointer is not back after the show";
  }
}

// The show is gone as soon as the key is down: nothing is left frozen on
// the screen while the process ends (a window taken down one by one on its
// way out used to keep the Windows build's show there for two seconds).
TEST_F(ShowScenario, AKeyEndsTheShowAtOnce) {
  driver_->WriteSettings();
  driver_->AddStripedPicture("stripes.bmp");
  auto show = driver_->Start({"/s"});
  WaitForPicture();
  EXPECT_FALSE(show->WaitForExit(300ms));
  EXPECT_TRUE(driver_->TypeKey("space"));
  EXPECT_TRUE(show->WaitForExit(1500ms)) << "the show was still there 1.5 s after the key";
  ExpectEnded(*show, "a key");
  EXPECT_FALSE(driver_->ShowWindowShown());
}

TEST_F(ShowScenario, AClickEnds) {
  driver_->WriteSettings();
  driver_->AddStripedPicture("stripes.bmp");
  auto show = driver_->Start({"/s"});
  EXPECT_TRUE(driver_->Click());
  ExpectEnded(*show, "a click");
}

TEST_F(ShowScenario, OnlyADiagonalMovementEndsTheScreenSaver) {
  driver_->WriteSettings();
  driver_->AddStripedPicture("stripes.bmp");
  driver_->MovePointerTo(100, 100);
  auto show = driver_->Start({"/s"});
  for (const int x : {300, 600, 900, 50}) {
    driver_->MovePointerTo(x, 100);
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement along one axis ended the show";
  driver_->MovePointerTo(51, 101);
  ExpectEnded(*show, "a diagonal movement");
}

TEST_F(ShowScenario, WithoutACommandLineMovementsAreIgnoredButAKeyEnds) {
  driver_->WriteSettings();
  driver_->AddStripedPicture("stripes.bmp");
  driver_->MovePointerTo(100, 100);
  auto show = driver_->Start({});
  for (const int xy : {300, 600, 900}) {
    driver_->MovePointerTo(xy, xy);
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_FALSE(show->WaitForExit(800ms)) << "a movement ended a show started without a command line";
  EXPECT_TRUE(driver_->TypeKey("Escape"));
  ExpectEnded(*show, "Escape");
}

}  // namespace
}  // namespace saver
