/*
 * Loads eight sample pictures at a height of 180 and tallies their pixels by colour, so that wrong
 * proportions, too few colours or one dominant colour fail the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "imaging/picture.h"
#include "imaging/testing/picture_writers.h"

namespace {

struct Sample {
  const char* name;
  double width, height;  // proportions
};

// A picture that is mostly one colour was not drawn (a metafile whose shapes
// the player skipped, a pattern gone wrong).
TEST(SamplePictures, EachDecodesAtItsProportionsAndIsDrawn) {
  const Sample samples[] = {
      {"lake_sunset.jpg", 4, 3},     {"dahlia.jpg", 3, 4},        {"meadow.bmp", 16, 9},
      {"silk.bmp", 1, 1},            {"northern_lights.gif", 12, 5}, {"stained_glass.gif", 1, 1},
      {"harbour.wmf", 16, 9},        {"blossom.wmf", 1, 1},
  };
  for (const Sample& sample : samples) {
    const auto picture = imaging::LoadScaledPicture(std::string(PELMORA_SAMPLES_DIR) + "/" + sample.name, 180);
    // A failed load ends the whole test, as the checks below dereference the picture; a failed
    // EXPECT lets the remaining samples run.
    ASSERT_TRUE(picture) << sample.name;
    // Only the ratio matters: 12 to 5 must come out 180 * 12 / 5 = 432 wide.
    EXPECT_NEAR(picture->shownWidth, 180 * sample.width / sample.height, 0.01) << sample.name;
    std::set<uint32_t> colours;
    size_t mostCommon = 0;
    std::map<uint32_t, size_t> counts;
    for (int y = 0; y < picture->pixels.height; ++y)
      for (int x = 0; x < picture->pixels.width; ++x) {
        // Dropping the low four bits of each channel merges close shades: 0x21 and 0x2F both count
        // as 0x20.
        const uint32_t colour = imaging::testing::ColourAt(picture->pixels, x, y) & 0xF0F0F0;
        mostCommon = std::max(mostCommon, ++counts[colour]);
        colours.insert(colour);
      }
    const size_t area = size_t(picture->pixels.width) * picture->pixels.height;
    EXPECT_GE(colours.size(), 12u) << sample.name;
    EXPECT_LT(double(mostCommon) / double(area), 0.5) << sample.name;
  }
}

}  // namespace
