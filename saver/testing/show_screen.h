// What a screenshot of the show must look like, for the end-to-end tests of
// both builds: the striped test picture at its place and height, and below
// it the mirror, each line one row of the upside-down copy, leaning and
// rippled as the geometry says.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace saver {

// The bands of the test picture, top to bottom: bright, far apart, none white
// (the bare Xvfb root shows white).
extern const std::vector<uint32_t> kBands;
inline constexpr int kPictureWidth = 150;
inline constexpr int kPictureHeight = 600;
inline constexpr int kBandRows = 60;

// A pixel of a picture: neither the black of the show nor the white of the
// bare root or host window.
bool Lit(uint32_t c);

int Distance(uint32_t a, uint32_t b);

// The band colour of source row r of the test picture.
uint32_t BandOf(int sourceRow);

// The lit run of a screen row: first and one-past-last lit column.
std::optional<std::pair<int, int>> LitRun(const toolkit::testing::Image& shot, int y, int fromX = 0);

// What one screenshot of a show of the striped picture says about the mirror.
struct MirrorCheck {
  int lines = 0;             // mirror lines wholly on the screen and checked
  double maxResidual = 0.0;  // the largest sideways distance from the leaning straight line
};

// Checks one screenshot of a show of the striped picture on a screen of
// width x height against the geometry (failures are the test's).
MirrorCheck CheckPictureAndMirror(const toolkit::testing::Image& shot, int screenWidth, int screenHeight);

// Checks two screenshots of a show of the striped picture at the fastest
// glide and without a wave, taken half a second apart on a screen of width x
// height: the picture and its mirror in both (the mirror only leaning), and a
// glide of about 60 pixels a second between them.
void CheckGlide(const toolkit::testing::Image& first, const toolkit::testing::Image& second, int screenWidth,
                int screenHeight);

// Checks a screenshot of a show of the striped picture with wave size 50
// and wave speed 400: the picture whole, the mirror's lines bent by the
// ripple, no more than the wave size allows.
void CheckRipple(const toolkit::testing::Image& shot, int screenWidth, int screenHeight);

// Whether the pointer shows where it stands on $DISPLAY: the cursor image
// the server draws there has any pixel that is not transparent.
bool PointerVisible();

}  // namespace saver
