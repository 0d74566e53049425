#include "dialog/text_layout.h"

#include <gtest/gtest.h>

namespace dialog {
namespace {

// Ten pixels a character, whatever its bytes (a kana, a kanji, "…").
double TenEach(const std::string& text) {
  double width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 10 : 0;
  return width;
}

using Lines = std::vector<std::string>;

TEST(LayOutLines, BreaksAtBlanksAndElseAtAnyCharacter) {
  struct Case {
    const char* name;
    std::string text;
    double width;
    int maxLines;
    Lines expected;
  };
  const Case cases[] = {
      {"fits on one line", "/photos", 100, 2, {"/photos"}},
      {"no blank: any character", "/home/user/pictures", 100, 2, {"/home/user", "/pictures"}},
      {"after the last blank that fits", "My Pictures folder", 100, 3, {"My ", "Pictures ", "folder"}},
      {"a word longer than the line", "a verylongword", 50, 4, {"a ", "veryl", "ongwo", "rd"}},
      {"Japanese, without blanks", "/写真/旅行/北海道", 50, 2, {"/写真/旅", "行/北海道"}},
      {"exactly two full lines", "0123456789abcdefghij", 100, 2, {"0123456789", "abcdefghij"}},
      {"nothing", "", 100, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayOutLines(c.text, c.width, c.maxLines, TenEach), c.expected) << c.name;
}

TEST(LayOutLines, TooLongKeepsTheEndAndElidesTheMiddle) {
  // 40 characters into two lines of ten: the last ten whole on the second
  // line, the first line the start (four characters and "…" fill its first
  // half) and what precedes the second line.
  const std::string path = "/home/user/mnt/pictures/2024/summer/a.jpg";
  const Lines two = LayOutLines(path, 100, 2, TenEach);
  EXPECT_EQ(two, (Lines{"/hom…24/su", "mmer/a.jpg"}));
  // One line: the start, "…", the very end.
  EXPECT_EQ(LayOutLines(path, 100, 1, TenEach), (Lines{"/hom…a.jpg"}));
  // Japanese: the folder's own name stays.
  const Lines japanese = LayOutLines("/ホーム/ユーザー/ピクチャ/家族の写真", 60, 2, TenEach);
  ASSERT_EQ(japanese.size(), 2u);
  EXPECT_EQ(japanese[1], "/家族の写真");
  EXPECT_EQ(japanese[0].rfind("/ホ", 0), 0u);
  EXPECT_NE(japanese[0].find("…"), std::string::npos);
  for (const std::string& line : japanese) EXPECT_LE(TenEach(line), 60) << line;
}

}  // namespace
}  // namespace dialog
