// A program folder for the end-to-end tests of the show: a copy of the built
// program in a folder of its own in /tmp, its settings file beside it and a
// folder of generated pictures. The tests of every window system use it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"

namespace saver {

// A program folder in /tmp: a copy of the binary, its settings file and a
// picture folder.
class ProgramFolder {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/pelmora-show-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directory(Pictures());
    std::filesystem::copy_file(PELMORA_BINARY, Binary());
  }
  ~ProgramFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  std::string Binary() const { return root_ + "/pelmora"; }
  std::string Pictures() const { return root_ + "/pictures"; }

  // Settings for a quick, checkable show: bmp pictures, in order, fastest
  // glide, no ripple unless asked.
  void WriteSettings(int slideSpeed = 10, int waveSize = 0, int waveSpeed = 0) const {
    const std::string file = root_ + "/" + settings::kFileName;
    const std::map<std::string, std::string> values = {
        {"画像ﾁｪﾝｼﾞ", "0"},
        {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", std::to_string(slideSpeed)},
        {"波のｻｲｽﾞ", std::to_string(waveSize)},
        {"波のｽﾋﾟｰﾄﾞ", std::to_string(waveSpeed)},
        {"画像種類_0", "1"},
        {"画像種類_1", "0"},
        {"画像種類_2", "0"},
        {"画像種類_3", "0"},
        {"画像のﾌｫﾙﾀﾞ", Pictures()},
        {"BGM区分", "0"},
    };
    for (const auto& [key, value] : values) {
      ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, value, file));
    }
  }

  void AddStripedPicture(const std::string& name) const {
    ASSERT_TRUE(imaging::testing::WriteBmp(Pictures() + "/" + name,
                                  imaging::testing::StripedPixels(kPictureWidth, kPictureHeight, kBands, kBandRows)));
  }
  void AddSolidPicture(const std::string& name, uint32_t colour) const {
    ASSERT_TRUE(imaging::testing::WriteBmp(Pictures() + "/" + name, imaging::testing::SolidPixels(kPictureWidth, kPictureHeight, colour)));
  }
  // Every picture kind on, not just bitmaps.
  void EnableAllKinds() const {
    for (const char* key : {"画像種類_1", "画像種類_2", "画像種類_3"}) {
      ASSERT_TRUE(settings::WriteIniValue(settings::kSection, key, "1", root_ + "/" + settings::kFileName));
    }
  }
  void AddMetafile(const std::string& name) const {
    imaging::testing::WmfDrawing drawing(kPictureWidth, kPictureHeight);
    drawing.Rectangle(0, 0, kPictureWidth, kPictureHeight, 0x20C040);
    ASSERT_TRUE(drawing.Write(Pictures() + "/" + name));
  }
  void AddCorruptPicture(const std::string& name) const {
    std::ofstream(Pictures() + "/" + name) << "BM this is no picture at all";
  }

 private:
  std::string root_;
};

}  // namespace saver
