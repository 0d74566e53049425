/*
 * Checks that the text is cut by character position alone, with multi-byte characters and with
 * texts too short to cut.
 */
#include "startup/command_text.h"

#include <gtest/gtest.h>

namespace startup {
namespace {

TEST(SwitchLetter, IsTheSecondCharacterUpperCased) {
  struct Case {
    const char* text;
    const char* letter;
  } const cases[] = {
      {"/s", "S"}, {"/S", "S"}, {"-s", "S"}, {"xs", "S"}, {"s", ""}, {"", ""},
      {"/c:1234", "C"}, {"/p 99", "P"}, {"/aX", "A"}, {"/設定", "設"}, {"--root", "-"},
  };
  // Rows such as "xs" and "--root" show that the first character is not examined.
  for (const auto& c : cases) EXPECT_EQ(SwitchLetter(c.text), c.letter) << '"' << c.text << '"';
}

TEST(WindowArgument, IsTheTextFromTheFourthCharacterOn) {
  EXPECT_EQ(WindowArgument("/p 1234"), "1234");
  EXPECT_EQ(WindowArgument("/c:1234"), "1234");
  // Two characters leave no fourth, so the result is empty.
  EXPECT_EQ(WindowArgument("/p"), "");
  EXPECT_EQ(WindowArgument("/p 日本"), "日本");
}

TEST(ArgumentText, JoinsTheArgumentsWithBlanks) {
  EXPECT_EQ(ArgumentText({"/p", "1234"}), "/p 1234");
  EXPECT_EQ(ArgumentText({}), "");
}

}  // namespace
}  // namespace startup
