#include <gtest/gtest.h>

#include "toolkit/text_encoding.h"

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

TEST(TextEncoding, UndecodableBytesBecomeReplacementCharacters) {
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
  EXPECT_EQ(SanitizeUtf8("ok\xC3"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(SanitizeUtf8("日本"), "日本");
}

}  // namespace
}  // namespace toolkit
