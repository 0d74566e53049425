// Text in metafiles on both platforms: drawn in the charset its font record
// names, with an installed font that has the letters, and with no box
// behind it when the background mode is TRANSPARENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "imaging/testing/metafile_records.h"
#include "imaging/wmf_decoder.h"
#include "toolkit/testing/temp_folder.h"

namespace imaging {
namespace {

using testing::MetafileRecords;

constexpr uint32_t kPage = 0xFFFFFF;
constexpr uint32_t kInk = 0x000000;

struct Line {
  const char* name;
  uint8_t charset;
  std::string face;  // in the charset's bytes
  std::string bytes;
};

class MetafileTextTest : public ::testing::Test {
 protected:
  // The line drawn alone on a white page of 400 x 60 units, 40 units high.
  // `extended` draws it with EXTTEXTOUT and those options, over the
  // rectangle (4, 4)-(300, 56).
  std::optional<Picture> Draw(const Line& line, bool transparent = true, uint32_t background = 0xFF0000,
                              std::optional<uint16_t> extended = std::nullopt) {
    MetafileRecords records(400, 60);
    records.CreateNullPen();
    records.Select(0);
    records.CreateBrush(kPage);
    records.Select(1);
    records.Rectangle(0, 0, 401, 61);
    records.MakeFont(-40, line.charset, line.face);
    records.Select(2);
    records.TextColour(kInk);
    records.BackgroundColour(background);
    records.BackgroundMode(transparent);
    if (extended) {
      records.ExtendedText(10, 10, line.bytes, *extended, 4, 4, 300, 56);
    } else {
      records.Text(10, 10, line.bytes);
    }
    const std::string path = folder_ / (std::string(line.name) + ".wmf");
    if (!records.Write(path)) return std::nullopt;
    auto picture = DecodeWmfInChild(path, Fit::ToHeight(60), WmfDecodeOptions{"/proc/self/exe", std::chrono::seconds(120)}).value;
    if (picture) Save(*picture, line.name);
    return picture;
  }

  // For looking at: PELMORA_SCREENSHOTS names a folder for the pictures.
  static void Save(const Picture& picture, const std::string& name) {
    const char* folder = std::getenv("PELMORA_SCREENSHOTS");
    if (folder == nullptr) return;
    std::ofstream file(std::string(folder) + "/wmf_text_" + name + ".ppm", std::ios::binary);
    file << "P6\n" << picture.pixels.width << " " << picture.pixels.height << "\n255\n";
    for (size_t i = 0; i < picture.pixels.rgba.size(); i += 4) file.write(reinterpret_cast<const char*>(&picture.pixels.rgba[i]), 3);
  }

  static uint32_t At(const Picture& picture, size_t i) {
    const uint8_t* p = &picture.pixels.rgba[i * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // The ink on the page, in pixels' worth: partly covered pixels count in
  // part, so thin strokes such as accents add their share.
  static int Ink(const Picture& picture) {
    long ink = 0;
    for (size_t i = 0; i < picture.pixels.rgba.size() / 4; ++i) {
      const uint32_t c = At(picture, i);
      ink += 255 - std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF});
    }
    return int(ink / 255);
  }
  static int PixelsOf(const Picture& picture, uint32_t colour) {
    int count = 0;
    for (size_t i = 0; i < picture.pixels.rgba.size() / 4; ++i) count += At(picture, i) == colour ? 1 : 0;
    return count;
  }

  toolkit::testing::TempFolder folder_;
};

// Each line against one of the same length with less ink (the same Latin
// letters without their accents; 一二三 for 日本語): a font without the
// letters draws nothing, or the same empty box for each.
TEST_F(MetafileTextTest, EveryCharsetIsDrawnWithItsOwnLetters) {
  struct Pair {
    Line full;
    Line light;
  };
  const Pair pairs[] = {
      // Latin-1 (ANSI_CHARSET): letters with accents against the same
      // letters without, which have less ink.
      {{"latin_accents", 0, "Arial", "\xC7\xE0\xE9\xEE\xF5\xFC\xC9\xDF"},
       {"latin_plain", 0, "Arial", "CaeiouEs"}},
      // 日本語 and 一二三 in Shift_JIS (SHIFTJIS_CHARSET), face ＭＳ ゴシック.
      {{"shiftjis_full", 128, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "\x93\xFA\x96\x7B\x8C\xEA"},
       {"shiftjis_light", 128, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "\x88\xEA\x93\xF1\x8E\x4F"}},
      // 日本語 and 一二三 in GB2312 (GB2312_CHARSET), face 宋体.
      {{"gb2312_full", 134, "\xCB\xCE\xCC\xE5", "\xC8\xD5\xB1\xBE\xD3\xEF"},
       {"gb2312_light", 134, "\xCB\xCE\xCC\xE5", "\xD2\xBB\xB6\xFE\xC8\xFD"}},
      // Japanese in a GB2312 font record, as LibreOffice writes it: 水面に映る写真
      // (the kana are in GB2312 too) against 一二三一二三一; Windows draws it
      // through the font, so the letters must come out, not a row of U+FFFD.
      {{"gb2312_japanese", 134, "\xCB\xCE\xCC\xE5", "\xCB\xAE\xC3\xE6\xA4\xCB\xD3\xB3\xA4\xEB\xD0\xB4\xD5\xE6"},
       {"gb2312_japanese_light", 134, "\xCB\xCE\xCC\xE5", "\xD2\xBB\xB6\xFE\xC8\xFD\xD2\xBB\xB6\xFE\xC8\xFD\xD2\xBB"}},
  };
  for (const Pair& pair : pairs) {
    const auto full = Draw(pair.full);
    const auto light = Draw(pair.light);
    ASSERT_TRUE(full && light) << pair.full.name;
    const int fullInk = Ink(*full);
    const int lightInk = Ink(*light);
    EXPECT_GT(fullInk, 150) << pair.full.name << ": the letters are missing";
    EXPECT_GT(fullInk, lightInk + lightInk / 20) << pair.full.name << " against " << pair.light.name
                                                  << ": not the letters named";
  }
}

// Latin letters beside the accented ones: all drawn, each its own glyph.
TEST_F(MetafileTextTest, AccentedLettersKeepTheirPlaceInALine) {
  const auto plain = Draw({"plain", 0, "Arial", "Ca ete tres bien"});
  const auto accented = Draw({"accented", 0, "Arial", "\xC7" "a \xE9t\xE9 tr\xE8s bien"});
  ASSERT_TRUE(plain && accented);
  // The accents add ink; the letters under them are drawn as well.
  EXPECT_GT(Ink(*accented), Ink(*plain) + 20);
  EXPECT_LT(Ink(*accented), Ink(*plain) * 2);
}

// A box of the background colour goes behind the text in OPAQUE mode, or
// over the rectangle EXTTEXTOUT names with ETO_OPAQUE, and nowhere else.
TEST_F(MetafileTextTest, OnlyAnOpaqueBackgroundModeOrRectangleDrawsABox) {
  struct Case {
    const char* name;
    bool transparent;
    std::optional<uint16_t> extended;
    int fewest, most;  // background pixels
  };
  const Case cases[] = {
      {"transparent", true, std::nullopt, 0, 0},
      {"opaque", false, std::nullopt, 500, 400 * 60 - 1},
      {"transparent_extended", true, uint16_t(0), 0, 0},
      {"transparent_extended_clipped", true, uint16_t(4), 0, 0},
      // The whole rectangle but the letters on it.
      {"transparent_opaque_rectangle", true, uint16_t(2), 296 * 52 - 6000, 296 * 52},
  };
  for (const Case& c : cases) {
    const auto picture = Draw(Line{c.name, 0, "Arial", "Pelmora"}, c.transparent, 0xFF0000, c.extended);
    ASSERT_TRUE(picture) << c.name;
    const int box = PixelsOf(*picture, 0xFF0000);
    EXPECT_GE(box, c.fewest) << c.name;
    EXPECT_LE(box, c.most) << c.name;
    EXPECT_GT(Ink(*picture), 150) << c.name << ": no text";
  }
}

// A font record turned by 90 degrees: the line runs up the page from its
// reference point, on both platforms.
TEST_F(MetafileTextTest, ATurnedFontRunsTheLineUpThePage) {
  MetafileRecords records(200, 400);
  records.CreateNullPen();
  records.Select(0);
  records.CreateBrush(kPage);
  records.Select(1);
  records.Rectangle(0, 0, 201, 401);
  records.MakeFont(-40, 0, "Arial", 400, 900);
  records.Select(2);
  records.TextColour(kInk);
  records.BackgroundMode(true);
  records.Text(80, 380, "Pelmora");
  const std::string path = folder_ / "turned.wmf";
  ASSERT_TRUE(records.Write(path));
  const auto picture = DecodeWmfInChild(path, Fit::ToHeight(400), WmfDecodeOptions{"/proc/self/exe", std::chrono::seconds(120)});
  ASSERT_TRUE(picture);
  Save(*picture, "turned");
  int left = picture->pixels.width, right = -1, top = picture->pixels.height, bottom = -1;
  for (int y = 0; y < picture->pixels.height; ++y) {
    for (int x = 0; x < picture->pixels.width; ++x) {
      if (At(*picture, size_t(y) * size_t(picture->pixels.width) + size_t(x)) >= 0x808080) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no text";
  EXPECT_GT(bottom - top, 3 * (right - left)) << "the line does not run up the page";
  EXPECT_LE(bottom, 385) << "the line starts below its reference point";
  EXPECT_GE(left, 70) << "the line's letters stand left of the reference point";
  EXPECT_LE(right, 140) << "the letters stand more than a line's height to its right";
}

}  // namespace
}  // namespace imaging
