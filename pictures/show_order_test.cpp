/*
 * Checks MakeShowOrder's result through the array it fills, whose slot 0 is unused because
 * pictures count from 1. Scripted draws pin down exact picks, while real generators are judged by
 * properties: sorting an order must give 1 to the count, and first places must be spread evenly.
 */
#include "pictures/show_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "pictures/picture_list.h"
#include "toolkit/testing/fakes.h"

namespace pictures {
namespace {

TEST(MakeShowOrder, SequentialOrderCountsUpAndLeavesOtherEntriesAlone) {
  // The filler -7 is no picture number, so a stray write to slot 0, 6 or 7 would show.
  std::vector<int32_t> order(8, -7);
  toolkit::StandardRandom random;
  MakeShowOrder(order, 0, 5, random);
  EXPECT_EQ(order, (std::vector<int32_t>{-7, 1, 2, 3, 4, 5, -7, -7}));
}

TEST(MakeShowOrder, RandomOrderTakesTheDrawnFreePicture) {
  // 0.5 of 4 free picks the 3rd; 0.0 the first free; 0.99 the last free.
  toolkit::testing::ScriptedRandom random;
  // Once 3 and 1 are taken, 2 and 4 are free: 0.99 * 2 truncates to 1, plus 1 asks for the 2nd
  // free, picture 4.
  random.draws = {0.5, 0.0, 0.99, 0.0};
  std::vector<int32_t> order(5, 0);
  MakeShowOrder(order, 1, 4, random);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 3, 1, 4, 2}));
}

TEST(MakeShowOrder, AnyNonZeroModeIsRandomAndEveryPassIsAPermutation) {
  toolkit::StandardRandom random;
  random.SeedFromClock();
  for (const int16_t mode : {1, 2, -1}) {
    std::vector<int32_t> order(6, 0);
    MakeShowOrder(order, mode, 5, random);
    std::vector<int32_t> sorted(order.begin() + 1, order.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(order[0], 0);
  }
}

TEST(MakeShowOrder, EveryPictureComesFirstAboutEquallyOften) {
  toolkit::StandardRandom random;
  random.Seed(1234);
  constexpr int kPasses = 50000;
  std::vector<int> first(6, 0);
  std::vector<int32_t> order(6, 0);
  for (int i = 0; i < kPasses; ++i) {
    // Each pass overwrites slots 1 to 5, so the array needs no reset.
    MakeShowOrder(order, 1, 5, random);
    ++first[static_cast<size_t>(order[1])];
  }
  // Chi-square with 4 degrees of freedom; 18.5 is the 0.1 % tail.
  double chi = 0;
  // Each picture is expected first 50000 / 5 = 10000 times.
  for (int k = 1; k <= 5; ++k) chi += std::pow(first[static_cast<size_t>(k)] - kPasses / 5.0, 2) / (kPasses / 5.0);
  EXPECT_LT(chi, 18.5);
}

TEST(MakeShowOrder, EdgeSizes) {
  toolkit::StandardRandom random;
  std::vector<int32_t> one(2, 0);
  MakeShowOrder(one, 1, 1, random);
  EXPECT_EQ(one[1], 1);

  std::vector<int32_t> untouched(3, 9);
  // A count of 0 returns before any draw or write, even in random mode.
  MakeShowOrder(untouched, 1, 0, random);
  EXPECT_EQ(untouched, (std::vector<int32_t>{9, 9, 9}));

  // An array shorter than the count: entries beyond its end are not written.
  std::vector<int32_t> short_(3, 0);
  MakeShowOrder(short_, 0, 5, random);
  EXPECT_EQ(short_, (std::vector<int32_t>{0, 1, 2}));

  // The largest list draws a full permutation.
  std::vector<int32_t> large(static_cast<size_t>(kMaxPictures) + 1, 0);
  MakeShowOrder(large, 1, kMaxPictures, random);
  std::vector<int32_t> sorted(large.begin() + 1, large.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> expected(static_cast<size_t>(kMaxPictures));
  // Comparing with 1 to kMaxPictures exposes both a repeated and a skipped picture.
  std::iota(expected.begin(), expected.end(), int32_t{1});
  EXPECT_EQ(sorted, expected);
}

}  // namespace
}  // namespace pictures
