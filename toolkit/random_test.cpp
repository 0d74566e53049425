#include <gtest/gtest.h>

#include <set>
#include <string>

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

// Names made with them must be new each time and hold only what every file
// system takes in a name, whatever its letter case rules.
TEST(UnguessableLetters, AreLowerCaseLettersAndDigitsAndNeverTheSameTwice) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string letters = UnguessableLetters(12);
    ASSERT_EQ(letters.size(), 12u);
    EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << letters;
    EXPECT_TRUE(seen.insert(letters).second) << letters;
  }
}

}  // namespace
}  // namespace toolkit
