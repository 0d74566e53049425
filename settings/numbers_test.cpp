/*
 * Checks the number texts of the settings file in both directions: reading under either rounding,
 * recognising a number of any size, and writing.
 */
#include <gtest/gtest.h>

#include "settings/settings.h"

namespace settings {
namespace {

TEST(ReadNumber, RoundsDownOrToNearestEvenAndFailsOutsideSixteenBits) {
  // The range is tested after rounding. "32767.5" rounds down to 32767, but to nearest it goes to
  // the even 32768, which does not fit; "-32768.5" fits only to nearest, as rounding down gives
  // -32769.
  struct Case {
    const char* text;
    std::optional<int16_t> down;
    std::optional<int16_t> nearest;
  } const cases[] = {
      {"5", 5, 5},
      {"  7  ", 7, 7},
      {"2.7", 2, 3},
      {"1.9", 1, 2},
      {"2.5", 2, 2},
      {"3.5", 3, 4},
      {"2.5000001", 2, 3},
      {"-2.5", -3, -2},
      {"-3.5", -4, -4},
      {"-0.1", -1, 0},
      {"+4", 4, 4},
      {".5", 0, 0},
      {"32767", 32767, 32767},
      {"32767.4", 32767, 32767},
      {"32767.5", 32767, std::nullopt},
      {"32768", std::nullopt, std::nullopt},
      {"-32768", -32768, -32768},
      {"-32768.5", std::nullopt, -32768},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text, Rounding::kDown), c.down) << '"' << c.text << '"';
    EXPECT_EQ(ReadNumber(c.text, Rounding::kNearest), c.nearest) << '"' << c.text << '"';
  }
  // ReadNumber refuses 40000 as too large, yet it is a number: SaveSettings uses this difference
  // to keep the old repeat count.
  EXPECT_TRUE(IsNumber("40000"));
  EXPECT_FALSE(IsNumber("four"));
}

TEST(WriteNumber, PutsABlankBeforeValuesThatAreNotNegative) {
  EXPECT_EQ(WriteNumber(5), " 5");
  EXPECT_EQ(WriteNumber(0), " 0");
  EXPECT_EQ(WriteNumber(-12), "-12");
}

}  // namespace
}  // namespace settings
