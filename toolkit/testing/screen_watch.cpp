/*
 * Times changes of the X root window and checks whether it shows a picture, over a private X
 * connection. The constructor subscribes to damage and discards what arrived during setup, so
 * Collect starts from an empty queue. Collect stamps damage events with the steady clock as it
 * reads them; HasContent takes one picture of the root and stops at the first pixel that is not
 * black.
 */
#include "toolkit/testing/screen_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace toolkit::testing {
namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

double ScreenWatch::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ScreenWatch::ScreenWatch() {
  Display* display = XOpenDisplay(nullptr);
  int error = 0;
  if (display == nullptr || !XDamageQueryExtension(display, &eventBase_, &error)) {
    std::fprintf(stderr, "ScreenWatch: no X display with DAMAGE\n");
    std::exit(1);
  }
  display_ = display;
  root_ = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root_, &attributes);
  width_ = attributes.width;
  height_ = attributes.height;
  // NonEmpty reports only the step from no damage to some: until the region is subtracted, further
  // changes bring no event.
  damage_ = XDamageCreate(display, root_, XDamageReportNonEmpty);
  XSync(display, False);
  XDamageSubtract(display, damage_, None, None);
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

ScreenWatch::~ScreenWatch() {
  XDamageDestroy(AsDisplay(display_), damage_);
  XCloseDisplay(AsDisplay(display_));
}

void ScreenWatch::Collect(double until, std::vector<double>* times, const std::function<void(double)>& onDamage) {
  Display* display = AsDisplay(display_);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (Now() < until) {
    // XPending also flushes buffered requests, such as the last subtract. The 1 ms limit brings
    // the loop back to its deadline when nothing arrives.
    if (XPending(display) == 0) poll(&connection, 1, 1);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != eventBase_ + XDamageNotify) continue;
      const double at = Now();
      // Emptied at once, so that the next change is reported again.
      XDamageSubtract(display, damage_, None, None);
      if (times != nullptr) times->push_back(at);
      if (onDamage) onDamage(at);
    }
  }
}

bool ScreenWatch::HasContent() {
  XImage* image = XGetImage(AsDisplay(display_), root_, 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < height_ && !found; ++y) {
    // Reads four bytes a pixel, so it relies on a 32-bit image format; the mask drops the top
    // byte, so 0xFF000000 counts as black.
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
    for (int x = 0; x < width_ && !found; ++x) found = (row[x] & 0xFFFFFF) != 0;
  }
  XDestroyImage(image);
  return found;
}

}  // namespace toolkit::testing
