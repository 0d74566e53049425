/*
 * Builds the picture a preview should show and compares a screenshot with it, pixel by pixel in
 * row order, so that a scenario can report the first mismatch as text.
 */
#include "startup/testing/preview_driver.h"

#include <cstdio>
#include <cstdlib>

#include "startup/preview_picture.h"

namespace startup::testing {

std::vector<uint32_t> ExpectedPreview(int width, int height) {
  const PreviewPicture& picture = BuiltInPreviewPicture();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // A smaller area crops the still; in a larger one the pixels beyond it keep their initial 0,
  // black.
  for (int y = 0; y < height && y < picture.height; ++y) {
    for (int x = 0; x < width && x < picture.width; ++x) pixels[static_cast<size_t>(y) * width + x] = picture.At(x, y);
  }
  return pixels;
}

std::string FirstDifference(const toolkit::testing::Image& shot, const std::vector<uint32_t>& expected, int width,
                            int height, int tolerance) {
  using toolkit::testing::Blue;
  using toolkit::testing::Green;
  using toolkit::testing::Red;
  // Checked first, because the loops index both pictures by width and height.
  if (shot.width != width || shot.height != height) {
    return "size " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t is = shot.At(x, y), should = expected[static_cast<size_t>(y) * width + x];
      // Each channel is judged alone: with a tolerance of 1, 0x80 matches 0x81 but not 0x82.
      if (std::abs(Red(is) - Red(should)) > tolerance || std::abs(Green(is) - Green(should)) > tolerance ||
          std::abs(Blue(is) - Blue(should)) > tolerance) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d) is %06x, not %06x", x, y, is, should);
        return text;
      }
    }
  }
  return "";
}

}  // namespace startup::testing
