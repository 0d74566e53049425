// One frame of the show, drawn on the processor into a 32-bit pixel buffer
// the size of the screen: black, the picture rows at their place, and the
// mirror lines below, each a whole row of the upside-down copy.
//
// Vertical places are whole pixels: the picture's rows start at its top
// rounded to the nearest row, and mirror line n lies at the nearest row to
// top + height + n, so a row of the picture is never mixed with its
// neighbour, whatever the screen's height. Horizontal places stay fractional:
// each row is drawn at its float x with a two-tap blend of neighbouring
// source pixels, so that a glide of a tenth of a pixel per frame stays smooth.
//
// The composer remembers which columns of every row its last frame lit, so
// the next frame only redraws (and reports) the rows' parts that can differ.
// Standard C++ only: every platform's window presents the same buffer.
#pragma once

#include <vector>

#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "toolkit/pixel_frame.h"

namespace saver {

class FrameComposer {
 public:
  // Draws the frame of `state` into `frame`, the picture and its copy taken
  // from `mirror` (nothing but black when it is null or empty). `frame` must
  // still hold the composer's previous frame, unless Invalidate was called
  // since or its size changed: then all of it is drawn. Returns the
  // rectangles that may differ from the previous frame (together they cover
  // every pixel that does); valid until the next call.
  const std::vector<toolkit::PixelRect>& Compose(const toolkit::PixelFrame& frame, const ShowState& state,
                                                 const MemoryImage* mirror, int waveSize);

  // The buffer no longer holds the previous frame (it is new, or the screen
  // lost what it showed): the next frame draws and reports all of it.
  void Invalidate() { whole_ = true; }

 private:
  // The lit columns [begin, end) of one row; empty when begin >= end.
  struct Span {
    int begin = 0;
    int end = 0;
    bool Empty() const { return begin >= end; }
  };
  // What one row of the screen shows: a row of the copy at a float x.
  struct RowSource {
    int sourceRow = -1;
    float x = 0;
  };

  void PlanRows(int height, const ShowState& state, const MemoryImage* mirror, int waveSize);
  void Report(const std::vector<Span>& changed, int width);

  std::vector<Span> lit_;  // per row: what the previous frame lit
  std::vector<Span> changed_;
  std::vector<RowSource> rows_;
  std::vector<MirrorLine> lines_;
  std::vector<toolkit::PixelRect> rects_;
  int width_ = 0;
  int height_ = 0;
  bool whole_ = true;
};

// The row of the screen at which the picture's first row is drawn.
int PictureTopRow(const ShowState& state);

}  // namespace saver
