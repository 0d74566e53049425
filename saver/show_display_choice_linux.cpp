// Which window system the show runs on, on Linux: Wayland first for a show
// of its own where a compositor answers, X11 otherwise and always inside a
// screen-saver host's window (the hosts are X11 programs).
#include <cstdio>
#include <cstdlib>

#include "saver/show_display_wayland.h"
#include "saver/show_display_x11.h"
#include "saver/show_loop.h"
#include "toolkit/window_finder.h"

namespace saver {
namespace {

// Where neither window system answers: no window, so the show ends at once.
class NoShowDisplay final : public ShowDisplay {
 public:
  bool Open() override { return false; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  bool Hosted() const override { return false; }
  toolkit::FramePresenter* Presenter() override { return nullptr; }
  void TakeEvents(std::vector<ShowEvent>&) override {}
  void Wait(std::chrono::nanoseconds) override {}
  void Close(bool) override {}
};

const char* Shown(const char* value) { return value != nullptr && *value != '\0' ? value : "(not set)"; }

}  // namespace

std::unique_ptr<ShowDisplay> CreatePlatformShowDisplay(ShowContext& context) {
  const bool waylandFirst = WaylandFirst(context.hostWindow);
  if (waylandFirst) {
    if (auto wayland = CreateWaylandShowDisplay(context)) return wayland;
  }
  // Without an X server SDL would try Wayland itself or fall back to drawing
  // off screen, and a show nobody sees would run with nothing to end it: the
  // show says why and ends instead.
  if (toolkit::X11RootWindow() == 0) {
    const char* display = std::getenv("DISPLAY");
    if (waylandFirst) {
      std::fprintf(stderr,
                   "pelmora: the show needs a Wayland compositor or an X display, and none answers "
                   "(WAYLAND_DISPLAY=%s, DISPLAY=%s)\n",
                   Shown(std::getenv("WAYLAND_DISPLAY")), Shown(display));
    } else if (display == nullptr || *display == '\0') {
      std::fputs("pelmora: the show needs an X display, and DISPLAY is not set\n", stderr);
    } else {
      std::fprintf(stderr, "pelmora: the show needs an X display, and none answers at DISPLAY=%s\n", display);
    }
    return std::make_unique<NoShowDisplay>();
  }
  return CreateX11ShowDisplay(context);
}

}  // namespace saver
