// What the show needs of X11 beyond its windows: surviving X errors, the
// monitors, and a window of a screen-saver host to draw into. The host owns its window; it may resize
// it or destroy it at any moment, and the drawable we were using may vanish
// under our feet, so nothing here may end the process on an X error.
#pragma once

#include <optional>
#include <vector>

#include "saver/show_display.h"

namespace saver {

// Replaces the handler that ends the process on any X error with one that
// carries on. Call after the window library has started (it installs its
// own).
void SurviveXErrors();

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Watches the host window on a connection of its own, so that its
// destruction, its resizes and its exposures are seen whatever else the
// process selected on it.
class HostWindowWatch {
 public:
  explicit HostWindowWatch(unsigned long window);
  ~HostWindowWatch();
  HostWindowWatch(const HostWindowWatch&) = delete;
  HostWindowWatch& operator=(const HostWindowWatch&) = delete;

  // False when the window does not exist (or there is no display).
  bool Valid() const { return size_.has_value(); }
  WindowSize Size() const { return size_.value_or(WindowSize{}); }

  // Reads what happened since the last call.
  void Poll();
  bool Destroyed() const { return destroyed_; }
  // The new size after a resize, once.
  std::optional<WindowSize> TakeResize();
  // Whether part of the window was laid bare since the last call (its owner
  // may paint its background there).
  bool TakeExposed();
  // Leaves the connection open for the end of the process to close: closing
  // it waits for the server's answer.
  void LeaveConnection() { display_ = nullptr; }

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  bool destroyed_ = false;
  bool exposed_ = false;
  std::optional<WindowSize> size_;
  std::optional<WindowSize> resized_;
};

// Whether a window manager runs on the display (it names its window on the
// root, as window managers of today do).
bool WindowManagerRunning();

// A monitor's place on the X screen, in pixels.
struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The monitors Xinerama reports, the primary first; empty without it.
std::vector<MonitorRect> XineramaMonitors();

// The display's X screens beside the default one (the show's), each as its
// root's size; empty where the display has one screen.
struct XScreenArea {
  int number = 0;
  int width = 0;
  int height = 0;
};
std::vector<XScreenArea> OtherXScreens();

// Black windows over whole X screens other than the show's, while the show
// runs, on a connection of their own. A window manager puts nothing above
// them (they are override-redirect), and what the user does on them (a key,
// a button, the pointer moving) is reported as it would be on the show's.
class OtherXScreensCover {
 public:
  explicit OtherXScreensCover(const std::vector<int>& screens);
  ~OtherXScreensCover();
  OtherXScreensCover(const OtherXScreensCover&) = delete;
  OtherXScreensCover& operator=(const OtherXScreensCover&) = delete;

  // Appends what happened on the windows since the last call.
  void Poll(std::vector<ShowEvent>& events);
  // Shows the pointer over the windows, or hides it, as on the show's own.
  void ShowPointer(bool shown);
  // Leaves the windows and the connection to the end of the process.
  void LeaveConnection() { display_ = nullptr; }

 private:
  void* display_ = nullptr;
  std::vector<unsigned long> windows_;
  unsigned long blankCursor_ = 0;
};

// The refresh rate, in Hz, of the monitor (RandR's CRTC) showing the point
// (x, y) of `window` (0: the default screen's root); 0 where RandR does not
// say or no monitor shows it.
double RefreshRateAt(unsigned long window, int x, int y);

// The server itself paints `window` of the connection `display` (an Xlib
// Display) black wherever it shows and nothing has been drawn yet: mapped,
// it is black at once, before the first frame.
void PaintBlackBehind(void* display, unsigned long window);

}  // namespace saver
