#include "toolkit/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace toolkit {
namespace {

TEST(Utf8, WellFormedSequencesGiveTheirCharactersAndEveryOtherByteItsOwnEscape) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } const cases[] = {
      {"a/日本", u"a/日本"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                  // a surrogate pair
      {"caf\xE9", u"caf\xDCE9"},                            // Latin-1
      {"\x83\x65\x83\x58\x83\x67", u"\xDC83\x65\xDC83\x58\xDC83\x67"},  // Shift_JIS "テスト"
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                        // overlong "/"
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},              // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},    // above U+10FFFF
      {"\xE6\x97", u"\xDCE6\xDC97"},                        // cut short
      {"\xE6\x97" "a", u"\xDCE6\xDC97" "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units) << c.bytes;
    EXPECT_EQ(Utf16ToUtf8(c.units), c.bytes) << c.bytes;
  }
  EXPECT_TRUE(IsWellFormedUtf8("a/日本\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsWellFormedUtf8("caf\xE9"));
  // Units no decoding gives: a lone high surrogate, a low one below the escapes.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x\xDC10"), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(Utf8, EncodingGivesAnyBytesBack) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 24, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0xE0 + random() % 32 : random() % 256);
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes);
  }
}

TEST(Utf8, StepsCountCharactersAndBrokenBytesAlike) {
  EXPECT_EQ(Utf8StepOffset("/設定 1", 2), 4u);
  EXPECT_EQ(Utf8StepOffset("/\x90\xDD 1", 3), 3u);
  EXPECT_EQ(Utf8StepOffset("ab", 2), std::string::npos);
}

// The comparison decodes each text on its own from a common point, so it is a
// strict weak order whatever the bytes: the order of Utf8ToUtf16's code units.
TEST(Utf16LessFrom, OrdersAnyBytesByTheirCodeUnits) {
  std::mt19937 random(11);
  const std::string alphabet[] = {"a", "B", "\x83", "\x65", "\xE6", "\x97", "\xA5", "\xF0\x9F\x98\x80",
                                  "\xEF\xBD\xA1", "\xC3\xA9", "\xE9", "\x80", "/"};
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text = "/home/写真/";
    const size_t length = random() % 7;
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % std::size(alphabet)];
    texts.push_back(text);
  }
  const size_t from = Utf8SharedBoundary(texts[0], std::string("/home/写真/").size());
  for (const auto& a : texts) {
    EXPECT_FALSE(Utf16LessFrom(a, a, 0));
    for (const auto& b : texts) {
      const bool expected = Utf8ToUtf16(a) < Utf8ToUtf16(b);
      ASSERT_EQ(Utf16LessFrom(a, b, 0), expected) << a << " | " << b;
      ASSERT_EQ(Utf16LessFrom(a, b, from), expected) << a << " | " << b;
    }
  }
}

TEST(Utf16LessFrom, PutsSupplementaryCharactersBetweenTheBmpAndItsTopBlock) {
  // U+1F600 begins with the high surrogate 0xD83D: above U+D7FF, below U+E000.
  EXPECT_TRUE(Utf16LessFrom("\xED\x9F\xBF", "\xF0\x9F\x98\x80", 0));
  EXPECT_TRUE(Utf16LessFrom("\xF0\x9F\x98\x80", "\xEE\x80\x80", 0));
  // An escaped byte (0xDC80 and up) sorts after every high surrogate.
  EXPECT_TRUE(Utf16LessFrom("\xF4\x8F\xBF\xBF", "\x80", 0));
  EXPECT_TRUE(Utf16LessFrom("ab", "abc", 0));
  EXPECT_FALSE(Utf16LessFrom("abc", "ab", 0));
}

}  // namespace
}  // namespace toolkit
