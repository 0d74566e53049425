#include <gtest/gtest.h>

#include <random>

#include "toolkit/text_encoding.h"
#include "toolkit/utf8.h"

namespace toolkit {
namespace {

TEST(TextEncoding, Cp932KeepsHalfWidthKatakanaSingleAndTheBackslashABackslash) {
  // "ｽﾗｲﾄﾞ" is five single bytes in CP932; "波" two; "\" stays 0x5C.
  EXPECT_EQ(Utf8ToCp932("ｽﾗｲﾄﾞ"), std::optional<std::string>("\xBD\xD7\xB2\xC4\xDE"));
  EXPECT_EQ(Utf8ToCp932("波"), std::optional<std::string>("\x94\x67"));
  EXPECT_EQ(Utf8ToCp932("C:\\x"), std::optional<std::string>("C:\\x"));
  EXPECT_EQ(Cp932ToUtf8("\xBD\xD7\xB2\xC4\xDE\x94\x67\\"), "ｽﾗｲﾄﾞ波\\");
}

TEST(TextEncoding, TextCp932CannotHoldIsRefusedNotMangled) {
  EXPECT_EQ(Utf8ToCp932("/music/Björk/한국.mp3"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("\xFF broken"), std::nullopt);
}

TEST(TextEncoding, CharactersCp932HoldsOnlyOneWayAreRefusedSoTheyCannotComeBackChanged) {
  // 〜 and ～ share 0x8160, which reads back as ～; so do ¢ and ￠, ¥ and ￥...
  for (const char* text : {"旅行〜夏", "¢", "£", "¬", "¥", "—", "‖", "‾", "−"}) {
    EXPECT_EQ(Utf8ToCp932(text), std::nullopt) << text;
  }
  // The forms CP932 reads back as themselves stay CP932.
  EXPECT_EQ(Utf8ToCp932("旅行～夏"), std::optional<std::string>("\x97\xB7\x8D\x73\x81\x60\x89\xC4"));
}

TEST(TextEncoding, BytesCp932CannotDecodeAreKeptAsTheyAre) {
  struct Case {
    std::string cp932;
    std::string text;
  } const cases[] = {
      {"a\x81", "a\x81"},                      // a lead byte at the end
      {"caf\xE9\r\n", "caf\xE9\r\n"},          // Latin-1 bytes: 0xE9 is a lead byte without its trail
      {"\x85\x5D]", "\xEF\xBF\xBD]"},          // an unassigned pair: its trail "]" must not stand alone
      {"\x85\x80", "\x85\x80"},                // one whose bytes cannot be misread is kept
      {"\x80\xA0\xFD\x94\x67", "\x80\xA0\xFD波"},  // single bytes CP932 leaves unassigned
  };
  for (const auto& c : cases) EXPECT_EQ(Cp932ToUtf8(c.cp932), c.text);
}

TEST(TextEncoding, UndecodableBytesBecomeReplacementCharactersForDisplay) {
  EXPECT_EQ(SanitizeUtf8("ok\xC3"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(SanitizeUtf8("日本"), "日本");
}

TEST(DisplayText, Utf8StaysCp932IsReadAsCp932AndAnythingElseGetsReplacementCharacters) {
  struct Case {
    const char* why;
    std::string bytes;
    std::string shown;
  } const cases[] = {
      {"UTF-8 as it is", "写真 2019.jpg", "写真 2019.jpg"},
      {"UTF-8 that CP932 could read too", "\xE3\x81\x82.jpg", "あ.jpg"},
      // Shift_JIS names whose trail byte is the backslash.
      {"so", "\x83\x5C.jpg", "ソ.jpg"},
      {"hyou", "\x95\x5C.bmp", "表.bmp"},
      {"nou", "\x94\x5C", "能"},
      {"juu", "\x8F\x5C\x8F\x5C", "十十"},
      {"yo at the end", "\x97\x5C", "予"},
      {"half-width katakana", "\xBD\xD7\xB2\xC4\xDE", "ｽﾗｲﾄﾞ"},
      {"a lead byte without its trail", "caf\xE9.jpg", "caf\uFFFD.jpg"},
      {"a lead byte at the end", "a\x81", "a\uFFFD"},
      {"an unassigned pair", "\x85\x5D.gif", "\uFFFD].gif"},
      {"bytes CP932 leaves unassigned", "\x80\xA0\xFD", "\uFFFD\uFFFD\uFFFD"},
      {"a lone surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.why;
  }
}

TEST(DisplayText, AnyBytesGiveWellFormedText) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(static_cast<size_t>(length(random)), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    // Lead bytes and backslashes often, as Shift_JIS names have them.
    if (round % 3 == 0 && !bytes.empty()) bytes.back() = static_cast<char>(0x83);
    if (round % 5 == 0) bytes += "\x83\x5C";
    ASSERT_TRUE(IsWellFormedUtf8(DisplayText(bytes))) << round;
  }
}

}  // namespace
}  // namespace toolkit
