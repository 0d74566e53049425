// Finding a top-level window by its caption, as the single-instance test needs.
#pragma once

#include <string>

namespace toolkit {

// The show's window caption, on every system: a second start finds a
// running show by it.
inline constexpr char kSaverCaption[] = "Pelmora_Main";

class WindowFinder {
 public:
  virtual ~WindowFinder() = default;
  // True when a window whose caption is exactly `caption` (UTF-8) exists.
  virtual bool CaptionExists(const std::string& caption) = 0;
};

// Walks the X window tree of $DISPLAY. Without a display no window can exist,
// so it answers false.
WindowFinder& X11WindowFinder();

}  // namespace toolkit

namespace toolkit {
// The root window of $DISPLAY's default screen, 0 without a display. Its
// connection is kept open (until ReleaseX11RootWindow, the process's end or a
// change of $DISPLAY), so that the server never finds itself without clients
// between this look and the program's own windows.
unsigned long X11RootWindow();
// Closes the connection X11RootWindow kept, once the program's own windows
// hold a connection of their own. A process that runs one server after
// another (a benchmark) must not find the last one's connection on the next.
void ReleaseX11RootWindow();
}  // namespace toolkit
