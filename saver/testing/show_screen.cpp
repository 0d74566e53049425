#include "saver/testing/show_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/testing/picture_writers.h"

// Last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace saver {

using toolkit::testing::Image;

const std::vector<uint32_t> kBands = {0xFF2020, 0x20E020, 0x2020FF, 0xFFD000, 0x00D0D0,
                                      0xD000D0, 0xFF8000, 0x80FF80, 0x8080FF, 0xC0C000};

bool Lit(uint32_t c) {
  return c != 0xFFFFFF &&
         ( toolkit::testing::Red(c) > 60 || toolkit::testing::Green(c) > 60 || toolkit::testing::Blue(c) > 60);
}

int Distance(uint32_t a, uint32_t b) { return imaging::testing::ColourDistance(a, b); }

uint32_t BandOf(int sourceRow) { return kBands[static_cast<size_t>(sourceRow / kBandRows) % kBands.size()]; }

std::optional<std::pair<int, int>> LitRun(const Image& shot, int y, int fromX) {
  int first = -1;
  int last = -1;
  for (int x = std::max(0, fromX); x < shot.width; ++x) {
    if (Lit(shot.At(x, y))) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0) return std::nullopt;
  return std::make_pair(first, last + 1);
}

void CheckGlide(const Image& first, const Image& second, int screenWidth, int screenHeight) {
  const MirrorCheck atFirst = CheckPictureAndMirror(first, screenWidth, screenHeight);
  const MirrorCheck atSecond = CheckPictureAndMirror(second, screenWidth, screenHeight);
  EXPECT_GT(atFirst.lines + atSecond.lines, 40) << "too few mirror lines on the screen to judge";
  // Without a wave the mirror only leans.
  EXPECT_LE(atFirst.maxResidual, 2.0);
  EXPECT_LE(atSecond.maxResidual, 2.0);
  // And it moves: about 60 pixels a second at the fastest glide.
  const auto a = LitRun(first, screenHeight / 3);
  const auto b = LitRun(second, screenHeight / 3);
  ASSERT_TRUE(a && b);
  const int moved = std::abs((b->first + b->second) - (a->first + a->second)) / 2;
  EXPECT_GT(moved, 12);
  EXPECT_LT(moved, 80);
}

void CheckRipple(const Image& shot, int screenWidth, int screenHeight) {
  const MirrorCheck check = CheckPictureAndMirror(shot, screenWidth, screenHeight);
  EXPECT_GT(check.lines, 20);
  EXPECT_GT(check.maxResidual, 4.0) << "no ripple in the mirror";
  EXPECT_LT(check.maxResidual, 27.0) << "more ripple than the wave size allows";
}

MirrorCheck CheckPictureAndMirror(const Image& shot, int screenWidth, int screenHeight) {
  MirrorCheck result;
  const double shownHeight = std::floor(2.0 * screenHeight) / 3.0;
  const double shownWidth = kPictureWidth * shownHeight / kPictureHeight;
  const int pictureRows = static_cast<int>(std::nearbyint(shownHeight));
  const int mirrorWidth = static_cast<int>(std::nearbyint(shownWidth));
  EXPECT_NEAR((screenHeight - (pictureRows / 2.0 + shownHeight)) / 2.0, 0.0, 0.5);  // top

  // Where the picture stands: its lit run in the middle row.
  const auto run = LitRun(shot, pictureRows / 2);
  if (!run) {
    ADD_FAILURE() << "no picture on the screen";
    return result;
  }
  // Partly beyond an edge, the far side of the run gives the place.
  const double left = run->first > 0 ? run->first : run->second - shownWidth;
  if (run->first > 0 && run->second < screenWidth) {
    EXPECT_NEAR(run->second - run->first, shownWidth, 2.0);
  }
  const int middle = static_cast<int>(std::clamp(left + shownWidth / 2, 1.0, screenWidth - 2.0));

  // The picture: every band where the geometry puts it, its edge straight.
  for (int y = 0; y < pictureRows; ++y) {
    const int sourceRow = static_cast<int>(y * kPictureHeight / shownHeight);
    const int rowInBand = sourceRow % kBandRows;
    if (rowInBand < 2 || rowInBand > kBandRows - 3) continue;  // filtering at band edges
    EXPECT_LE(Distance(shot.At(middle, y), BandOf(sourceRow)), 24) << "picture row " << y;
    const auto edge = LitRun(shot, y);
    if (edge && run->first > 0) {
      EXPECT_NEAR(edge->first, run->first, 1) << "picture row " << y;
    }
  }

  // The mirror: line n shows row 2n of the upside-down copy, that is picture
  // row h-1-2n, leaning by n * slant / 100 with the slant that goes with the
  // picture's place, and rippled by the wave.
  const double slant = -screenWidth / 2.0 + (left + shownWidth) * screenWidth / (screenWidth + shownWidth);
  for (int n = 0; n < pictureRows / 2; ++n) {
    const int y = pictureRows + n;
    if (y >= screenHeight) break;
    const double lineLeft = left + n * slant / 100.0;
    if (lineLeft < 30 || lineLeft + mirrorWidth > screenWidth - 30) continue;  // near or beyond an edge
    const auto line = LitRun(shot, y);
    if (!line) {
      ADD_FAILURE() << "mirror line " << n << " missing";
      continue;
    }
    EXPECT_NEAR(line->second - line->first, mirrorWidth, 2.0) << "mirror line " << n;
    result.maxResidual = std::max(result.maxResidual, std::fabs(line->first - lineLeft));
    const int pictureRow = pictureRows - 1 - 2 * n;
    const int sourceRow = static_cast<int>(pictureRow * kPictureHeight / shownHeight);
    const int rowInBand = sourceRow % kBandRows;
    if (rowInBand >= 4 && rowInBand <= kBandRows - 5) {
      EXPECT_LE(Distance(shot.At(line->first + mirrorWidth / 2, y), BandOf(sourceRow)), 24)
          << "mirror line " << n << " should show picture row " << pictureRow;
    }
    ++result.lines;
  }
  return result;
}

bool PointerVisible() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool visible = false;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    for (int i = 0; i < image->width * image->height && !visible; ++i) visible = (image->pixels[i] >> 24) != 0;
    XFree(image);
  }
  XCloseDisplay(display);
  return visible;
}

}  // namespace saver
