// A window's pixels as the colours the screen shows, whatever its depth and
// colour map: for tests on X screens that are not 24 bits deep, where
// CaptureScreen's raw pixel values are no colours.
#pragma once

#include "toolkit/testing/x_session.h"

namespace toolkit::testing {

// The window of $DISPLAY (the root when 0), 0xRRGGBB per pixel, each pixel
// value read back through the window's colour map.
Image CaptureShownColours(unsigned long window = 0);

}  // namespace toolkit::testing
