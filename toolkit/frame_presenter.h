// Puts frames drawn in memory on the screen: the presenter owns a pixel
// buffer the size of the window; the caller draws into it and names the
// rectangles that changed, and only those go to the screen. No GPU context
// is involved, so a frame costs the copy of what changed and nothing else.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "toolkit/pixel_frame.h"

namespace toolkit {

class FramePresenter {
 public:
  virtual ~FramePresenter() = default;

  // The buffer to draw into, valid until the next Resize. It keeps what was
  // drawn into it: a frame need only redraw what changes.
  virtual PixelFrame Frame() = 0;
  // A buffer of the new size, black. False when it cannot be made (the old
  // one is gone then, and Frame() is empty).
  virtual bool Resize(int width, int height) = 0;
  // Sends the rectangles of the buffer to the window. The screen may still
  // be reading the buffer when this returns: call WaitUntilShown before
  // drawing into it again.
  virtual bool Present(const std::vector<PixelRect>& changed) = 0;
  // Waits, at most `limit`, until the screen has taken the last frame; true
  // when it has (or nothing was pending). Returns early, false, when a
  // signal arrives, so that a request to end is never kept waiting.
  virtual bool WaitUntilShown(std::chrono::milliseconds limit) = 0;
};

// A presenter drawing into the X window `window` of $DISPLAY, whatever
// screen of the display it lies on, through shared memory where the server
// offers it. The window may belong to another client (a screen-saver host);
// its destruction only makes presenting fail. A window of a 24-bit
// 0x00RRGGBB visual takes the buffer as it is; one of any other true- or
// direct-colour visual of 16 or 32 bits a pixel (15, 16, 30 bits deep) gets
// each changed rectangle converted. Null when there is no display, no such
// window, or a visual that cannot be drawn on (a palette), which is said on
// stderr the first time.
std::unique_ptr<FramePresenter> CreateX11FramePresenter(unsigned long window);

}  // namespace toolkit
