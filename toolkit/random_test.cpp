/*
 * Draws 1000 numbers in step from two fresh generators and compares them with a clock-seeded one.
 */
#include <gtest/gtest.h>

#include "toolkit/random.h"

namespace toolkit {
namespace {

TEST(StandardRandom, UnseededGeneratorsRepeatTheirSequenceAndSeededOnesDiffer) {
  StandardRandom first;
  StandardRandom second;
  StandardRandom seeded;
  seeded.SeedFromClock();
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double a = first.Next();
    ASSERT_EQ(a, second.Next());
    ASSERT_GE(a, 0.0);
    ASSERT_LT(a, 1.0);
    // Once differs is true, || skips the call and the seeded generator stops advancing.
    differs = differs || seeded.Next() != a;
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace toolkit
