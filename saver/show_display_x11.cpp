// The saver window Corvane_S on SDL2 and X11.
//
// A standalone show opens a borderless, always-on-top window covering the
// primary monitor (captioned "Pelmora_Main", by which a second start finds it)
// and a black one over every other monitor and every other X screen of the
// display (saver/screen_policy.h decides which is which). Under a
// screen-saver host the show draws inside the host's window instead, follows
// its size, leaves the pointer and input to the host and ends on SIGTERM or
// when the host window goes.
//
// SDL gives the windows and the input; the frames go into the window's own
// pixel buffer (toolkit/frame_presenter.h): no GPU context. The windows are
// mapped at once, black (the server paints them). At the end, a program that
// ends with the show leaves its windows to the system, which takes them down
// with the process; SDL's own teardown would wait for a window manager.
#include "saver/show_displays_linux.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "saver/screen_policy.h"
#include "saver/show_pointer_linux.h"
#include "saver/show_session.h"
#include "saver/x11_host.h"
#include "toolkit/end_signals_posix.h"
#include "toolkit/window_finder.h"

namespace saver {
namespace {

using toolkit::kSaverCaption;
constexpr Uint32 kWindowFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;

// The end signal caught (toolkit/end_signals_posix.h), 0 while none came.
int TerminateSignal() { return toolkit::CaughtEndSignal(); }

// An environment variable set for a while, then as it was.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const char* value, bool onlyWhereUnset = false) : name_(name) {
    const char* before = std::getenv(name);
    if (before != nullptr) before_ = before;
    if (before == nullptr || !onlyWhereUnset) setenv(name, value, 1);
  }
  ~EnvironmentFor() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// Only the arrow keys are told apart, every other key is simply "a key".
int KeyCodeOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_RIGHT:
      return kKeyRight;
    default:
      return 0;
  }
}

// The X window behind an SDL window and its connection; false when it is no
// X11 window.
bool X11Handles(SDL_Window* window, void** display, unsigned long* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

// The monitors SDL knows, or where it knows one only, those Xinerama reports
// (SDL reads XRandR outputs, which a Xinerama set-up may lack).
std::vector<SDL_Rect> Monitors(bool* fromSdl) {
  std::vector<SDL_Rect> monitors;
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) == 0) monitors.push_back(bounds);
  }
  *fromSdl = true;
  if (monitors.size() < 2) {
    const auto heads = XineramaMonitors();
    if (heads.size() > monitors.size()) {
      monitors.clear();
      for (const MonitorRect& head : heads) monitors.push_back(SDL_Rect{head.x, head.y, head.width, head.height});
      *fromSdl = false;
    }
  }
  if (monitors.empty()) monitors.push_back(SDL_Rect{0, 0, 640, 480});
  return monitors;
}

class X11ShowDisplay final : public ShowDisplay {
 public:
  explicit X11ShowDisplay(unsigned long hostWindow) : hostWindow_(hostWindow) {}
  ~X11ShowDisplay() override {
    if (!closed_) Close(false);
  }

  bool Open() override {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    {
      // SDL's start prepares text input, which the show never reads (a key
      // only ever ends it or steps the CD): in the user's locale it parses
      // the locale's whole compose table, and without a session bus it
      // launches one for an input method. In the C locale, with no bus to
      // launch, it is up in half the time.
      const EnvironmentFor locale("LC_ALL", "C");
      const EnvironmentFor bus("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
      // The show's windows are X windows, whatever driver the environment
      // names: one drawn off screen ("dummy") could be neither seen nor
      // ended.
      const EnvironmentFor driver("SDL_VIDEODRIVER", "x11");
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    // SDL's own connection keeps the server company from here on.
    toolkit::ReleaseX11RootWindow();
    SurviveXErrors();
    if (!(Hosted() ? OpenInHost() : OpenOnEveryMonitor())) return false;
    unsigned long drawable = hostWindow_;
    if (!Hosted()) {
      // Mapped at once: the server paints them black.
      for (SDL_Window* window : windows_) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
      }
      void* display = nullptr;
      if (X11Handles(windows_.front(), &display, &drawable)) {
        sdlConnection_ = XConnectionNumber(static_cast<Display*>(display));
      }
      SDL_GetWindowSize(windows_.front(), &width_, &height_);
    }
    // One frame per refresh of the monitor the show is on (X11's images do
    // not wait for it).
    frameInterval_ = FramePacer::AtRefresh(Hosted() ? RefreshRateAt(hostWindow_, width_ / 2, height_ / 2)
                                                    : RefreshRateAt(0, shownAt_.x + shownAt_.w / 2,
                                                                    shownAt_.y + shownAt_.h / 2));
    presenter_ = toolkit::CreateX11FramePresenter(drawable);
    if (presenter_ && !presenter_->Resize(std::max(1, width_), std::max(1, height_))) presenter_.reset();
    return true;
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Hosted() const override { return hostWindow_ != 0; }
  toolkit::FramePresenter* Presenter() override { return presenter_.get(); }
  std::chrono::nanoseconds FrameInterval() const override { return frameInterval_; }

  void TakeEvents(std::vector<ShowEvent>& events) override {
    for (const SDL_Event& event : waiting_) Report(event, events);
    waiting_.clear();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Report(event, events);
    if (TerminateSignal() != 0) {
      ShowEvent end{ShowEvent::Kind::kEnd};
      end.signal = TerminateSignal();
      events.push_back(end);
    }
    if (otherScreens_) otherScreens_->Poll(events);
    if (!host_) return;
    host_->Poll();
    if (host_->Destroyed()) events.push_back(ShowEvent{ShowEvent::Kind::kEnd});
    // The host's window laid bare (grown, or painted over by its owner).
    if (host_->TakeExposed()) events.push_back(ShowEvent{ShowEvent::Kind::kExposed});
    if (const auto size = host_->TakeResize()) {
      ShowEvent resized{ShowEvent::Kind::kResized};
      resized.width = size->width;
      resized.height = size->height;
      events.push_back(resized);
    }
  }

  void Wait(std::chrono::nanoseconds limit) override {
    if (TerminateSignal() != 0 || !waiting_.empty() || limit.count() <= 0) return;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    if (milliseconds.count() >= 1) {
      // What SDL has read already is kept for TakeEvents. Then the wait
      // sleeps on SDL's connection and the end signals' pipe together, so
      // that a key or SIGTERM wakes it at once (SDL's own wait sleeps on
      // through a signal). A hosted show has no window of SDL's: its host's
      // events are looked at each frame, and only a signal wakes it early.
      SDL_Event event;
      if (SDL_PollEvent(&event) != 0) {
        waiting_.push_back(event);
        return;
      }
      if (Hosted() || sdlConnection_ >= 0) {
        toolkit::WaitReadableOrEndSignal(Hosted() ? -1 : sdlConnection_, milliseconds);
      } else if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds.count())) != 0) {
        waiting_.push_back(event);
      }
      return;
    }
    // Under a millisecond, to keep the beat; a signal cuts it short.
    const timespec time{0, static_cast<long>(limit.count())};
    nanosleep(&time, nullptr);
  }

  void Close(bool processEndsWithShow) override {
    closed_ = true;
    // The process ends right after: the system takes the windows down with
    // it, at once. SDL would first wait to hear that each one is hidden.
    // Our window went with a destroyed host's, too: SDL would wait forever.
    const bool leaveWindows = processEndsWithShow || (host_ && host_->Destroyed());
    if (leaveWindows) {
      presenter_.release();  // its connection goes with the process
      // So does the host watch's: closing it would wait for the server to
      // answer, and a server busy elsewhere or stopped may never do so.
      if (host_ && processEndsWithShow) host_->LeaveConnection();
      if (otherScreens_) {
        otherScreens_->LeaveConnection();
        ShowCursorCount().Detach();  // it would reach this display when gone
      }
      windows_.clear();
      return;
    }
    presenter_.reset();
    for (SDL_Window* window : windows_) SDL_DestroyWindow(window);
    windows_.clear();
    otherScreens_.reset();
    host_.reset();
    ShowCursorCount().Detach();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

 private:
  bool OpenOnEveryMonitor() {
    bool fromSdl = true;
    const std::vector<SDL_Rect> monitors = Monitors(&fromSdl);
    // The monitors of the default X screen (SDL's, the primary first), then
    // each other X screen of the display as a whole: which gets the picture
    // and which are black is the show's one screen policy.
    std::vector<Screen> screens;
    for (size_t i = 0; i < monitors.size(); ++i) {
      const SDL_Rect& bounds = monitors[i];
      screens.push_back(Screen{"", bounds.x, bounds.y, bounds.w, bounds.h, i == 0, 0});
    }
    const std::vector<XScreenArea> others = OtherXScreens();
    for (const XScreenArea& other : others) {
      screens.push_back(Screen{"", 0, 0, other.width, other.height, false, 1 + other.number});
    }
    const ScreenPlan plan = PlanScreens(screens);
    if (!plan.picture || *plan.picture >= monitors.size()) return false;
    const SDL_Rect& shown = monitors[*plan.picture];
    shownAt_ = shown;
    width_ = shown.w;
    height_ = shown.h;
    const bool managed = WindowManagerRunning();
    // The picture's window first: windows_.front() is the show's.
    std::vector<size_t> order{*plan.picture};
    for (size_t i = 0; i < monitors.size(); ++i) {
      if (i != *plan.picture && plan.roles[i] == ScreenRole::kBlack) order.push_back(i);
    }
    for (const size_t i : order) {
      const SDL_Rect& bounds = monitors[i];
      const bool picture = i == *plan.picture;
      // Full screen where SDL knows the monitor, so that a window manager
      // puts nothing above it; a plain window sized to it elsewhere, and
      // where no window manager runs: SDL would wait a tenth of a second to
      // see one let the window go full screen.
      const Uint32 flags = kWindowFlags | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN |
                           (fromSdl && managed ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      // The show on the picture's monitor; the others stay black while it runs.
      SDL_Window* window = SDL_CreateWindow(picture ? kSaverCaption : "", bounds.x, bounds.y, bounds.w, bounds.h, flags);
      if (window == nullptr) {
        if (picture) return false;
        continue;
      }
      void* display = nullptr;
      unsigned long xwindow = 0;
      if (X11Handles(window, &display, &xwindow)) PaintBlackBehind(display, xwindow);
      windows_.push_back(window);
    }
    std::vector<int> otherScreens;
    for (size_t i = 0; i < others.size(); ++i) {
      if (plan.roles[monitors.size() + i] == ScreenRole::kBlack) otherScreens.push_back(others[i].number);
    }
    // Hidden on the windows before they are mapped: SDL hides it on the
    // windows it has, the cover on the other X screens' own.
    if (otherScreens.empty()) {
      ShowCursorCount().Attach();
    } else {
      otherScreens_.emplace(otherScreens);
      ShowCursorCount().Attach([this](bool visible) {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        if (otherScreens_) otherScreens_->ShowPointer(visible);
      });
    }
    return true;
  }

  // The show draws straight into the host's window, as a display mode of a
  // screen-saver host does. A window of our own inside it would have to be
  // made on the host's X screen (SDL makes it on the default one) and kept
  // at the host's corner through every resize (SDL moves a child window to
  // its last place on the screen when it resizes it).
  bool OpenInHost() {
    host_.emplace(hostWindow_);
    if (!host_->Valid()) return false;
    width_ = host_->Size().width;
    height_ = host_->Size().height;
    return true;
  }

  void Report(const SDL_Event& event, std::vector<ShowEvent>& events) const {
    if (event.type == SDL_QUIT) {
      events.push_back(ShowEvent{ShowEvent::Kind::kEnd});
      return;
    }
    if (event.type == SDL_WINDOWEVENT) {
      // The other monitors' windows are black by themselves.
      if (windows_.empty() || event.window.windowID != SDL_GetWindowID(windows_.front())) return;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        events.push_back(ShowEvent{ShowEvent::Kind::kExposed});
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        ShowEvent resized{ShowEvent::Kind::kResized};
        SDL_GetWindowSize(windows_.front(), &resized.width, &resized.height);
        events.push_back(resized);
      }
      return;
    }
    // Under a host, input is the host's.
    if (Hosted()) return;
    if (event.type == SDL_KEYDOWN) {
      ShowEvent key{ShowEvent::Kind::kKey};
      key.keyCode = KeyCodeOf(event.key.keysym.sym);
      events.push_back(key);
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
      events.push_back(ShowEvent{ShowEvent::Kind::kButton});
    } else if (event.type == SDL_MOUSEMOTION) {
      // The place on the screen as the event reports it (SDL's global query
      // can lag behind the events on X11).
      ShowEvent moved{ShowEvent::Kind::kPointerMoved};
      if (SDL_Window* window = SDL_GetWindowFromID(event.motion.windowID)) {
        SDL_GetWindowPosition(window, &moved.x, &moved.y);
      }
      moved.x += event.motion.x;
      moved.y += event.motion.y;
      events.push_back(moved);
    }
  }

  const unsigned long hostWindow_;
  std::optional<HostWindowWatch> host_;
  // Black over the display's other X screens.
  std::optional<OtherXScreensCover> otherScreens_;
  std::vector<SDL_Window*> windows_;  // the show's first
  int sdlConnection_ = -1;            // the descriptor of SDL's X connection
  std::vector<SDL_Event> waiting_;
  std::unique_ptr<toolkit::FramePresenter> presenter_;
  int width_ = 0;
  int height_ = 0;
  // The picture's monitor, on the default X screen.
  SDL_Rect shownAt_{};
  std::chrono::nanoseconds frameInterval_ = FramePacer::WithoutVsync();
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<ShowDisplay> CreateX11ShowDisplay(const ShowContext& context) {
  toolkit::CatchEndSignals();
  return std::make_unique<X11ShowDisplay>(context.hostWindow);
}

}  // namespace saver
