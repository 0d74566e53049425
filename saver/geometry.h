// The geometry of the water-mirror show, as pure functions of the show's state
// and the settings: where a new picture starts, how each frame moves it, and
// where every line of its upside-down copy lies on the screen.
//
// How the mirror works: the picture glides sideways at two thirds of the
// screen height. Below it lies a copy turned upside down; every second row of
// that copy becomes one screen line, so the copy is half as high as the
// picture. Line n is row 2n of the copy, shifted sideways by two things: a
// slant (n * MirrorSlant / 100, so the copy leans away from the middle of the
// screen) and a wave, amplitude * sin(5 * (phase + 2n) degrees), whose
// amplitude grows from 0 at the water's edge to about WaveSize / 2 at the
// bottom. The phase grows every frame, so the ripples travel.
//
// Positions stay floats so that a renderer with filtering can draw them at
// sub-pixel places; the integer pixels a plain row copy would use are there
// too (RoundHalfEven).
//
// Nothing here knows of SDL or X: the preview picture generator draws its
// still image with the same functions.
#pragma once

#include <cstdint>
#include <vector>

namespace saver {

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// One line of the mirror: which row of the upside-down copy it shows and where
// its left end lies on the screen.
struct MirrorLine {
  int sourceRow;
  float x;
  float y;
  int PixelX() const { return RoundHalfEven(x); }
  int PixelY() const { return RoundHalfEven(y); }
};

// The mirror lines of one frame, for a picture whose box is at (left, top)
// with height pictureHeight, copy height mirrorHeight, slant mirrorSlant, wave
// phase and wave size: rows i = 0, 2, 4, ... <= mirrorHeight - 1;
// x = left + n*slant/100 + amplitude*sin(5*angle), angle = (phase + i) degrees,
// amplitude = n * waveSize / mirrorHeight; y = top + pictureHeight + n.
std::vector<MirrorLine> MirrorLines(float left, float top, float pictureHeight, int mirrorHeight,
                                    float mirrorSlant, float phase, int waveSize);

// The same, into a vector the caller keeps, so that a frame allocates nothing.
void MirrorLinesInto(std::vector<MirrorLine>& lines, float left, float top, float pictureHeight,
                     int mirrorHeight, float mirrorSlant, float phase, int waveSize);

// The settings the motion reads.
struct MotionSettings {
  int16_t slideSpeed = 0;  // tenths of a pixel per frame
  int16_t waveSize = 0;    // pixels of wave reach at the bottom, doubled
  int16_t waveSpeed = 0;   // hundredths of a source row per frame
};

enum class SlideDirection : int16_t {
  kRightwards = 0,  // enters at the left edge
  kLeftwards = 1,   // enters at the right edge
};

// Everything that moves, one picture at a time.
struct ShowState {
  int16_t screenWidthPx = 0;
  int16_t screenHeightPx = 0;
  float slideStep = 0;  // pixels per frame
  SlideDirection direction = SlideDirection::kRightwards;
  // The picture box on the screen.
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  // The upside-down copy, in whole pixels.
  int mirrorWidth = 0;
  int mirrorHeight = 0;
  float mirrorSlant = 0;
  float slantStep = 0;
  float phase = 0;
};

// The set-up of a show on a screen of the given size.
ShowState StartShow(int screenWidth, int screenHeight, const MotionSettings& settings,
                    SlideDirection direction);

// The height every picture is shown at: two thirds of the screen height.
double TargetHeight(int16_t screenHeightPx);

// The width a picture of w0 x h0 is shown at when its height is
// targetHeight: its proportions are kept.
double ShownWidthFor(double w0, double h0, double targetHeight);

// Places a newly loaded picture shown at shownWidth x shownHeight at its
// starting edge, just beyond the screen, with the slant the mirror starts with
// and the slant step that brings the slant to the other side while the picture
// crosses.
void PlaceNewPicture(ShowState& state, double shownWidth, double shownHeight);

// Advances the show by `steps` frames of a 60 Hz display (fractions allowed:
// every motion is linear in the number of frames). True when the picture has
// now left the screen on the far side and the next one is due.
bool StepFrame(ShowState& state, const MotionSettings& settings, double steps = 1.0);

// How long the picture on screen takes to cross it, in seconds of 60 Hz
// frames: the time its successor has to get ready in. Infinite when nothing
// moves.
double GlideSeconds(const ShowState& state);

// How far the picture on screen has come on its way across: 0 where it was
// placed, just beyond its starting edge, 1 where it has just left.
double GlideProgress(const ShowState& state);

// Moves a picture just placed (PlaceNewPicture) to `progress` of its way
// across, its slant with it, as if it had glided there: a show laid out
// again at a new size goes on from the same place, in proportion.
void ResumeGlide(ShowState& state, double progress);

// Whether the picture lies wholly beyond the far edge (strictly).
bool PictureHasLeft(const ShowState& state);

}  // namespace saver
