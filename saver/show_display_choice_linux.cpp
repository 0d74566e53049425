// Which window system the show runs on, on Linux: Wayland first for a show
// of its own where a compositor's socket is there, X11 otherwise and always
// inside a screen-saver host's window (the hosts are X11 programs).
// PELMORA_BACKEND=wayland or =x11 asks for the one alone.
#include <cstdio>
#include <cstdlib>

#include "saver/show_backend_choice.h"
#include "saver/show_displays_linux.h"
#include "saver/show_loop.h"
#include "toolkit/window_finder.h"

namespace saver {
namespace {

// Where no window system answers: no window, so the show ends at once.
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

std::vector<ShowBackend> Backends(ShowContext& context) {
  return {
      {"wayland", "a Wayland compositor", "WAYLAND_DISPLAY", false,
       [&context] { return WaylandFirst(context.hostWindow); },
       [&context] { return CreateWaylandShowDisplay(context); }},
      // Without an X server SDL would try Wayland itself or fall back to
      // drawing off screen, and a show nobody sees would run with nothing
      // to end it: the server is asked first.
      {"x11", "an X display", "DISPLAY", true, nullptr,
       [&context]() -> std::unique_ptr<ShowDisplay> {
         if (toolkit::X11RootWindow() == 0) return nullptr;
         return CreateX11ShowDisplay(context);
       }},
  };
}

}  // namespace

std::unique_ptr<ShowDisplay> CreatePlatformShowDisplay(ShowContext& context) {
  const char* named = std::getenv("PELMORA_BACKEND");
  BackendChoice choice = ChooseShowBackend(Backends(context), context.hostWindow != 0, named != nullptr ? named : "",
                                           [](const char* name) { return std::getenv(name); });
  if (choice.display) return std::move(choice.display);
  std::fprintf(stderr, "pelmora: %s\n", choice.message.c_str());
  return std::make_unique<NoShowDisplay>();
}

}  // namespace saver
