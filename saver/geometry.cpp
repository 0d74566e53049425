/*
 * Moves one picture at a time across the screen by plain arithmetic on a ShowState the caller
 * owns, and lays out its mirror lines from the same values. StartShow comes first, since
 * PlaceNewPicture derives the starting edge, slant and slant step from the screen size, direction
 * and slide step it stores. StepFrame then runs once per frame until it returns true, when the
 * next picture can be placed. Placing leaves the phase alone, so the ripples run on from picture
 * to picture.
 */
#include "saver/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "saver/frame_pacing.h"

namespace saver {
namespace {

constexpr float kPi = 3.14159265358979f;
// The wave turns by 5 degrees per row of the copy: one wave spans 72 rows.
constexpr float kWaveDegreesPerRow = 5.0f;

}  // namespace

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

void MirrorLinesInto(std::vector<MirrorLine>& lines, float left, float top, float pictureHeight,
                     int mirrorHeight, float mirrorSlant, float phase, int waveSize) {
  // Clearing keeps the capacity, so a reused vector stops allocating once it has held the tallest
  // copy.
  lines.clear();
  // Also keeps the division below from meeting a zero height.
  if (mirrorHeight <= 0) return;
  // Wave growth per line: with waveSize 20 and 512 rows, the last line, n = 255, swings 255 * 20 /
  // 512, about 10 pixels.
  const float amplitudeStep = static_cast<float>(waveSize) / static_cast<float>(mirrorHeight);
  const float lean = mirrorSlant / 100.0f;
  int n = 0;
  for (int i = 0; i <= mirrorHeight - 1; i += 2, ++n) {
    // Phase and row add up in the same unit, so raising the phase by 2 gives line n the sine line
    // n + 1 had: ripples climb towards the picture.
    const float angle = (kPi / 180.0f) * (phase + static_cast<float>(i));
    const float amplitude = amplitudeStep * static_cast<float>(n);
    const float x = left + static_cast<float>(n) * lean + amplitude * std::sin(kWaveDegreesPerRow * angle);
    const float y = top + pictureHeight + static_cast<float>(n);
    lines.push_back(MirrorLine{i, x, y});
  }
}

std::vector<MirrorLine> MirrorLines(float left, float top, float pictureHeight, int mirrorHeight,
                                    float mirrorSlant, float phase, int waveSize) {
  std::vector<MirrorLine> lines;
  // Rounds up, as an odd height keeps its last row: 511 rows make 256 lines.
  lines.reserve(mirrorHeight > 0 ? static_cast<size_t>(mirrorHeight + 1) / 2 : 0);
  MirrorLinesInto(lines, left, top, pictureHeight, mirrorHeight, mirrorSlant, phase, waveSize);
  return lines;
}

ShowState StartShow(int screenWidth, int screenHeight, const MotionSettings& settings,
                    SlideDirection direction) {
  ShowState state;
  state.screenWidthPx = static_cast<int16_t>(RoundHalfEven(screenWidth));
  state.screenHeightPx = static_cast<int16_t>(RoundHalfEven(screenHeight));
  state.slideStep = static_cast<float>(settings.slideSpeed) / 10.0f;
  state.direction = direction;
  return state;
}

double GlideSeconds(const ShowState& state) {
  // A negative step counts as standing still too.
  if (!(state.slideStep > 0)) return std::numeric_limits<double>::infinity();
  // Counts the whole way, not what is left of it.
  return (state.screenWidthPx + state.width) / state.slideStep / FramePacer::kStepsPerSecond;
}

double TargetHeight(int16_t screenHeightPx) {
  // The product fits 16 bits on every screen up to 16383 rows.
  const int product = 2 * static_cast<int>(screenHeightPx);
  return static_cast<double>(product) / 3.0;
}

double ShownWidthFor(double w0, double h0, double targetHeight) {
  if (w0 <= 0 || h0 <= 0) return 0.0;
  return w0 * targetHeight / h0;
}

void PlaceNewPicture(ShowState& state, double shownWidth, double shownHeight) {
  state.width = static_cast<float>(shownWidth);
  state.height = static_cast<float>(shownHeight);
  const float screenWidth = static_cast<float>(state.screenWidthPx);
  if (state.direction == SlideDirection::kRightwards) {
    state.left = -state.width;
    state.mirrorSlant = -screenWidth / 2.0f;
  } else {
    state.left = screenWidth;
    state.mirrorSlant = screenWidth / 2.0f;
  }
  // The copy is made at the picture's size in whole pixels.
  state.mirrorWidth = RoundHalfEven(state.width);
  state.mirrorHeight = RoundHalfEven(state.height);
  // Picture and half-height mirror are centred together; at two thirds of the
  // screen height they fill it exactly.
  state.top = (static_cast<float>(state.screenHeightPx) -
               (static_cast<float>(state.mirrorHeight) / 2.0f + state.height)) /
              2.0f;
  // While the picture travels screen width + its own width, the slant moves
  // by one screen width: it passes 0 when the picture stands in the middle.
  state.slantStep = screenWidth / (screenWidth + state.width) * state.slideStep;
}

double GlideProgress(const ShowState& state) {
  const double way = static_cast<double>(state.screenWidthPx) + state.width;
  // Before a screen size and picture are set the way is 0, and so is the progress.
  if (!(way > 0)) return 0.0;
  const double travelled = state.direction == SlideDirection::kRightwards
                               ? static_cast<double>(state.left) + state.width
                               : static_cast<double>(state.screenWidthPx) - state.left;
  // The last step usually overshoots the far edge, hence the clamp.
  return std::clamp(travelled / way, 0.0, 1.0);
}

// Computes place and slant from the starting edge, not from their current values, so repeating a
// call changes nothing. Screen 800, picture 300, progress 0.3, rightwards: left = -300 + 330 = 30,
// slant = -400 + 240 = -160.
void ResumeGlide(ShowState& state, double progress) {
  const float screenWidth = static_cast<float>(state.screenWidthPx);
  const float way = screenWidth + state.width;
  const float p = static_cast<float>(std::clamp(progress, 0.0, 1.0));
  // The slant moves by one screen width over the whole way (PlaceNewPicture).
  if (state.direction == SlideDirection::kRightwards) {
    state.left = -state.width + p * way;
    state.mirrorSlant = -screenWidth / 2.0f + p * screenWidth;
  } else {
    state.left = screenWidth - p * way;
    state.mirrorSlant = screenWidth / 2.0f - p * screenWidth;
  }
}

bool PictureHasLeft(const ShowState& state) {
  if (state.direction == SlideDirection::kRightwards) {
    return state.left > static_cast<float>(state.screenWidthPx);
  }
  return state.left < -state.width;
}

// Only waveSpeed is read from the settings; the glide uses the slideStep stored by StartShow.
bool StepFrame(ShowState& state, const MotionSettings& settings, double steps) {
  const double phaseStep = static_cast<double>(settings.waveSpeed) / 100.0;
  state.phase = static_cast<float>(static_cast<double>(state.phase) + phaseStep * steps);
  const float frames = static_cast<float>(steps);
  if (state.direction == SlideDirection::kRightwards) {
    state.mirrorSlant += state.slantStep * frames;
    state.left += state.slideStep * frames;
  } else {
    state.mirrorSlant -= state.slantStep * frames;
    state.left -= state.slideStep * frames;
  }
  return PictureHasLeft(state);
}

}  // namespace saver
