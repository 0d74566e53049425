// The Windows implementations of the toolkit's services (the Linux ones are
// declared beside each interface).
#pragma once

#include "toolkit/system_services.h"
#include "toolkit/window_finder.h"

namespace toolkit {

// GetVersionExA, SystemParametersInfoA and the 95 family's password dialogs.
SystemServices& WindowsSystemServices();

// ShowCursor: the display count is the system's own.
Pointer& WindowsPointer();

// FindWindowA with no class name.
WindowFinder& WindowsWindowFinder();

}  // namespace toolkit
