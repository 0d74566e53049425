/*
 * Prepares a show's settings and pictures and then drives the running show from outside.
 * ShowFolder writes the files, checking most writes with gtest assertions; ShowDriver sends input
 * through xdotool, changes screen modes through xrandr and looks at the screen. The input calls
 * return true when the command exits with 0, which says nothing yet about how the show responded.
 */
#include "saver/testing/show_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"

namespace saver::testing {

namespace pictures = imaging::testing;

// `kinds` holds the values for picture types 0 to 4 in that order. A failed ASSERT returns from
// this helper only, leaving later values unwritten, and the calling test runs on unless it checks
// for the failure itself.
void ShowFolder::WriteSettings(int slideSpeed, int waveSize, int waveSpeed,
                               const std::array<const char*, 5>& kinds) const {
  const std::map<std::string, std::string> values = {
      {"画像ﾁｪﾝｼﾞ", "0"},
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", std::to_string(slideSpeed)},
      {"波のｻｲｽﾞ", std::to_string(waveSize)},
      {"波のｽﾋﾟｰﾄﾞ", std::to_string(waveSpeed)},
      {"画像種類_0", kinds[0]},
      {"画像種類_1", kinds[1]},
      {"画像種類_2", kinds[2]},
      {"画像種類_3", kinds[3]},
      {"画像種類_4", kinds[4]},
      {"画像のﾌｫﾙﾀﾞ", ProgramPath(Pictures())},
      {"BGM区分", "0"},
  };
  for (const auto& [key, value] : values) {
    ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, value, SettingsFile()));
  }
}

void ShowFolder::EnableAllKinds() const {
  // Type 0 is left as WriteSettings set it.
  for (const char* key : {"画像種類_1", "画像種類_2", "画像種類_3", "画像種類_4"}) {
    ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, "1", SettingsFile()));
  }
}

void ShowFolder::AddStripedPicture(const std::string& name) const {
  ASSERT_TRUE(pictures::WriteBmp(Pictures() + "/" + name,
                                 pictures::StripedPixels(kPictureWidth, kPictureHeight, kBands, kBandRows)));
}

void ShowFolder::AddSolidPicture(const std::string& name, uint32_t colour) const {
  ASSERT_TRUE(pictures::WriteBmp(Pictures() + "/" + name, pictures::SolidPixels(kPictureWidth, kPictureHeight, colour)));
}

void ShowFolder::AddMetafile(const std::string& name) const {
  pictures::WmfDrawing drawing(kPictureWidth, kPictureHeight);
  // The rectangle covers the whole drawing, so the metafile shows as one solid colour.
  drawing.Rectangle(0, 0, kPictureWidth, kPictureHeight, 0x20C040);
  ASSERT_TRUE(drawing.Write(Pictures() + "/" + name));
}

void ShowFolder::AddCorruptPicture(const std::string& name) const {
  // Starts with BM, the signature of a BMP file, but no valid header follows. The temporary stream
  // closes at the end of the statement, so the file is complete on return.
  std::ofstream(Pictures() + "/" + name) << "BM this is no picture at all";
}

toolkit::testing::Image ShowDriver::Screenshot() const { return toolkit::testing::CaptureScreen(); }

bool ShowDriver::TypeKey(const std::string& keyName) { return Xdotool({"key", keyName}) == 0; }

bool ShowDriver::Click() { return Xdotool({"click", "1"}) == 0; }

bool ShowDriver::MovePointerTo(int x, int y) {
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y)}) == 0;
}

std::optional<bool> ShowDriver::PointerVisible() const { return saver::PointerVisible(); }

bool ShowDriver::ShowWindowShown() const { return toolkit::testing::CaptionShown("Pelmora_Main"); }

bool ShowDriver::AddScreenMode(int width, int height, bool switchToIt) {
  // 640 and 480 give the name 640x480_test, by which the later commands refer to the mode.
  const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  // A mode of 60 Hz, its timings plain: Xvfb shows any mode it is given.
  toolkit::testing::RunCommand({"xrandr", "--newmode", name, "60", w, w, w, w, h, h, h, h});
  // The result of --newmode is not looked at; success is decided from here on. Without
  // `switchToIt` the mode is only offered on the output and the current one stays.
  if (toolkit::testing::RunCommand({"xrandr", "--addmode", "screen", name}) != 0) return false;
  return !switchToIt || toolkit::testing::RunCommand({"xrandr", "--output", "screen", "--mode", name}) == 0;
}

int Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return toolkit::testing::RunCommand(argv);
}

}  // namespace saver::testing
