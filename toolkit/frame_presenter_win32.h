// The frame presenter of the Windows show, on GDI.
#pragma once

#include <windows.h>

#include <memory>

#include "toolkit/frame_presenter.h"

namespace toolkit {

// Presents frames into `window` (a DIB section, BitBlt of the changed
// rectangles). Null when the window does not exist.
std::unique_ptr<FramePresenter> CreateGdiFramePresenter(HWND window);

// Whether the desktop composes the screen (DWM), so that presenting can wait
// for the display's beat.
bool DesktopCompositionOn();

}  // namespace toolkit
