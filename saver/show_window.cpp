// The saver window Corvane_S on SDL2 and the frame loop of the show.
//
// A standalone show opens a borderless, always-on-top window covering the
// primary monitor (captioned "Pelmora_Main", by which a second start finds it)
// and a black one over every other monitor. Under a screen-saver host the show
// draws inside the host's window instead, follows its size, leaves the pointer
// and input to the host and ends on SIGTERM or when the host window goes.
//
// SDL gives the windows and the input; the frames are drawn on the processor
// (saver/frame_composer.h) into the window's own pixel buffer and only what
// changed goes to the screen (toolkit/frame_presenter.h): no GPU context.
// The geometry comes from saver/geometry.h, the pace from
// saver/frame_pacing.h, and everything input and music do from
// saver/show_session.h.
//
// Start: the windows are mapped at once, black (the server paints them), and
// the first picture is decoded on the prefetcher's thread meanwhile. End:
// once the show has ended and its music stopped, a program that ends with the
// show leaves its windows to the system, which takes them down with the
// process; SDL's own teardown would wait for a window manager.
//
// Pictures: no decode is ever waited for. A picture that is not decoded yet
// when its turn comes leaves the screen black while the loop goes on (input,
// timers, signals) and starts as soon as the prefetcher has it.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/show_order.h"
#include "saver/frame_composer.h"
#include "saver/frame_pacing.h"
#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "saver/picture_prefetcher.h"
#include "saver/saver.h"
#include "saver/show_pointer.h"
#include "saver/show_session.h"
#include "saver/x11_host.h"
#include "toolkit/frame_presenter.h"

namespace saver {
namespace {

constexpr char kSaverCaption[] = "Pelmora_Main";
// How long the loop may sleep while nothing moves: SIGTERM must end the
// show within 20 ms.
constexpr int64_t kIdleWaitMs = 20;
// The longest a frame waits for the screen to take the one before.
constexpr std::chrono::milliseconds kPresentLimit{100};
constexpr Uint32 kWindowFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;

volatile std::sig_atomic_t terminateRequested = 0;
void OnTerminate(int) { terminateRequested = 1; }

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

FramePacer::Duration Now() {
  return std::chrono::duration_cast<FramePacer::Duration>(Clock::now().time_since_epoch());
}

// Sleeps, but a signal (SIGTERM) cuts the sleep short.
void SleepFor(FramePacer::Duration wait) {
  if (wait.count() <= 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timespec time{static_cast<time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
  nanosleep(&time, nullptr);
}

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

// The key codes of the window system the show's rules are written in: only
// the arrow keys are told apart, every other key is simply "a key".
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

struct Screen {
  SDL_Window* window = nullptr;
};

class SaverWindow {
 public:
  explicit SaverWindow(ShowContext& context)
      : context_(context),
        hosted_(context.hostWindow != 0),
        session_(hosted_ ? std::string() : context.argumentText, context.settings,
                 SessionServices{context.music, context.system, context.pointer, [this] { return CursorPosition(); },
                                 [this] { FreeMemoryImage(mirror_); }, 0}),
        motion_{context.settings.SlideSpeed, context.settings.WaveSize, context.settings.WaveSpeed} {}

  ~SaverWindow() { Close(); }

  int Run() {
    if (!Open()) {
      // Without a window there is no show to watch; the music never started.
      Close();
      return hosted_ ? 0 : 1;
    }
    // Mapped at once: the server paints them black.
    for (Screen& screen : screens_) {
      SDL_ShowWindow(screen.window);
      if (!hosted_) SDL_RaiseWindow(screen.window);
    }
    // Without a pixel buffer the show stays black, and input still ends it.
    if (hosted_) {
      StartPresenting(context_.hostWindow, host_->Size().width, host_->Size().height);
    } else {
      int width = 0;
      int height = 0;
      SDL_GetWindowSize(show_.window, &width, &height);
      StartPresenting(XWindowOf(show_.window), width, height);
    }
    session_.StartMusic(NowMs());
    RunAnimation();
    Close();
    return 0;
  }

 private:
  // The pointer's place on the screen as the latest movement reported it
  // (SDL's global query can lag behind the events on X11).
  std::optional<PointerPosition> CursorPosition() const { return pointerAt_; }

  void NotePointer(const SDL_MouseMotionEvent& motion) {
    int x = 0;
    int y = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(motion.windowID)) SDL_GetWindowPosition(window, &x, &y);
    pointerAt_ = PointerPosition{x + motion.x, y + motion.y};
  }

  bool Open() {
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
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    SurviveXErrors();
    return hosted_ ? OpenInHost() : OpenOnEveryMonitor();
  }

  // The show's size is known: the direction is drawn and the first picture
  // is asked for, to be decoded while the windows are made and mapped.
  void BeginShow(int width, int height) {
    context_.random.SeedFromClock();
    const auto direction = static_cast<int>(2.0 * context_.random.Next()) == 0 ? SlideDirection::kRightwards
                                                                               : SlideDirection::kLeftwards;
    state_ = StartShow(width, height, motion_, direction);
    const std::string first = PathAt(1);
    if (!first.empty()) prefetcher_.Request(first, TargetHeight(state_.screenHeightPx));
  }

  // The monitors SDL knows, or where it knows one only, those Xinerama
  // reports (SDL reads XRandR outputs, which a Xinerama set-up may lack).
  static std::vector<SDL_Rect> Monitors(bool* fromSdl) {
    std::vector<SDL_Rect> monitors;
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(display, &bounds) == 0) monitors.push_back(bounds);
    }
    *fromSdl = true;
    if (monitors.size() < 2) {
      auto heads = XineramaMonitors();
      if (heads.size() > monitors.size()) {
        monitors = std::move(heads);
        *fromSdl = false;
      }
    }
    if (monitors.empty()) monitors.push_back(SDL_Rect{0, 0, 640, 480});
    return monitors;
  }

  static bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
  }

  bool OpenOnEveryMonitor() {
    bool fromSdl = true;
    const std::vector<SDL_Rect> monitors = Monitors(&fromSdl);
    BeginShow(monitors.front().w, monitors.front().h);
    const bool managed = WindowManagerRunning();
    for (size_t i = 0; i < monitors.size(); ++i) {
      const SDL_Rect& bounds = monitors[i];
      // A monitor showing part of the primary's picture (a clone) needs no
      // window of its own: it would hide the show.
      if (i > 0 && Inside(bounds, monitors.front())) continue;
      // Full screen where SDL knows the monitor, so that a window manager
      // puts nothing above it; a plain window sized to it elsewhere, and
      // where no window manager runs: SDL would wait a tenth of a second to
      // see one let the window go full screen.
      const Uint32 flags = kWindowFlags | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN |
                           (fromSdl && managed ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      // The show on the primary monitor; the others stay black while it runs.
      Screen screen;
      screen.window = SDL_CreateWindow(i == 0 ? kSaverCaption : "", bounds.x, bounds.y, bounds.w, bounds.h, flags);
      if (screen.window == nullptr) {
        if (i == 0) return false;
        continue;
      }
      PaintBlackBehind(screen.window);
      screens_.push_back(screen);
    }
    show_ = screens_.front();
    // Hidden on the windows before they are mapped: SDL hides it on the
    // windows it has.
    ShowSdlPointer().Attach();
    return true;
  }

  // The show draws straight into the host's window, as a display mode of a
  // screen-saver host does. A window of our own inside it would have to be
  // made on the host's X screen (SDL makes it on the default one) and kept
  // at the host's corner through every resize (SDL moves a child window to
  // its last place on the screen when it resizes it).
  bool OpenInHost() {
    host_.emplace(context_.hostWindow);
    if (!host_->Valid()) return false;
    BeginShow(host_->Size().width, host_->Size().height);
    return true;
  }

  // The show's frames go into this window's pixel buffer.
  void StartPresenting(unsigned long window, int width, int height) {
    presenter_ = toolkit::CreateX11FramePresenter(window);
    if (presenter_ && !presenter_->Resize(std::max(1, width), std::max(1, height))) presenter_.reset();
    composer_.Invalidate();
  }

  void Close() {
    mirror_.Free();
    // The process ends right after: the system takes the windows down with
    // it, at once. SDL would first wait to hear that each one is hidden.
    // Our window went with a destroyed host's, too: SDL would wait forever.
    const bool leaveWindows = context_.processEndsWithShow || (host_ && host_->Destroyed());
    if (leaveWindows) {
      presenter_.release();  // its connection goes with the process
      // So does the host watch's: closing it would wait for the server to
      // answer, and a server busy elsewhere or stopped may never do so.
      if (host_ && context_.processEndsWithShow) host_->LeaveConnection();
      screens_.clear();
      show_ = Screen{};
      return;
    }
    presenter_.reset();
    for (Screen& screen : screens_) {
      // The root and the host belong to others; a window made from the root
      // is only forgotten by SDL, never destroyed.
      if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    }
    screens_.clear();
    show_ = Screen{};
    ShowSdlPointer().Detach();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The change to the picture that follows in the show order: the one on
  // screen goes at once (black where the next will come) and the next is
  // taken as soon as its decode has ended, never waited for.
  void WantNextPicture() {
    skipsLeft_ = context_.pictures.PictureCount;
    AdvanceToNextPicture();
  }

  // The picture on screen (or the one awaited) again, at a new size.
  void WantPictureAgain(const std::string& path) {
    FreeMemoryImage(mirror_);
    blackShown_ = false;
    skipsLeft_ = context_.pictures.PictureCount;
    wanted_ = path;
  }

  void AdvanceToNextPicture() {
    FreeMemoryImage(mirror_);
    blackShown_ = false;
    wanted_.reset();
    const int count = context_.pictures.PictureCount;
    if (count <= 0 || context_.showOrder.size() <= static_cast<size_t>(count)) return;
    ++showIndex_;
    wanted_ = PathAt(showIndex_);
    // A pass used up: the next one gets an order of its own.
    if (showIndex_ >= count) {
      pictures::MakeShowOrder(context_.showOrder, context_.settings.ChangeMode, static_cast<int16_t>(count),
                              context_.random);
      showIndex_ = 0;
    }
  }

  // Shows the awaited picture if its decode has ended; an unreadable one is
  // skipped for the one after it. False while the picture is still being
  // decoded, and once no picture of a whole pass could be read.
  bool TakeWantedPicture() {
    const double height = TargetHeight(state_.screenHeightPx);
    while (wanted_) {
      if (!wanted_->empty()) {
        const auto decoded = prefetcher_.TryTake(*wanted_, height);
        if (!decoded) return false;
        if (ShowPicture(*wanted_, decoded->picture)) {
          currentPath_ = *wanted_;
          wanted_.reset();
          // A decode slower than the glide it had to fit in: the picture
          // after the next is asked for as well, so its decode starts the
          // moment the next one's ends instead of at the next change.
          const int ahead = PicturesAhead(decoded->took, GlideSeconds(state_));
          for (int i = 1; i <= ahead; ++i) {
            const std::string next = PathAt(showIndex_ + i);
            if (!next.empty()) prefetcher_.Request(next, height);
          }
          return true;
        }
        // A picture that decoded but could not be made ready for the
        // screen counts as too large.
        ++failures_[decoded->picture ? imaging::LoadFailure::kTooLarge : decoded->failure];
      }
      // Unreadable, or a hole in the order: the picture after it.
      if (--skipsLeft_ <= 0) {
        wanted_.reset();
        return false;
      }
      AdvanceToNextPicture();
    }
    return false;
  }

  std::string PathAt(int index) const {
    if (index < 1 || static_cast<size_t>(index) >= context_.showOrder.size()) return "";
    const int entry = context_.showOrder[static_cast<size_t>(index)];
    if (entry < 1 || entry > context_.pictures.PictureCount ||
        static_cast<size_t>(entry) >= context_.pictures.PictureFiles.size()) {
      return "";
    }
    return context_.pictures.PictureFiles[static_cast<size_t>(entry)];
  }

  bool ShowPicture(const std::string&, const std::optional<imaging::Picture>& picture) {
    if (!picture) return false;
    mirror_ = MakeMirrorImage(picture->pixels);
    if (!mirror_.Usable()) return false;
    PlaceNewPicture(state_, picture->shownWidth, picture->shownHeight);
    return true;
  }

  // The window changed size: the show starts the picture on screen afresh
  // at the new size.
  void Resize(int width, int height) {
    if (!presenter_) return;
    presenter_->WaitUntilShown(kPresentLimit);
    if (!presenter_->Resize(width, height)) {
      // No buffer for the new size: nothing more can be drawn.
      animating_ = false;
      FreeMemoryImage(mirror_);
      return;
    }
    composer_.Invalidate();
    state_ = StartShow(width, height, motion_, state_.direction);
    const std::string again = wanted_ ? *wanted_ : currentPath_;
    if (again.empty()) return;
    WantPictureAgain(again);
    animating_ = TakeWantedPicture();
    pacer_.Start(Now());
  }

  void DrawFrame() {
    if (!presenter_) return;
    // The buffer is the screen's until it has taken the last frame.
    if (!presenter_->WaitUntilShown(kPresentLimit) && terminateRequested != 0) return;
    const auto& changed = composer_.Compose(presenter_->Frame(), state_, mirror_.Usable() ? &mirror_ : nullptr,
                                            motion_.waveSize);
    presenter_->Present(changed);
  }

  // One pass over the window system's events, the due timer ticks, the
  // host's news and the signals.
  void Yield() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event);
    if (terminateRequested != 0) session_.Terminate();
    if (host_) {
      host_->Poll();
      if (host_->Destroyed()) session_.Terminate();
      // The host's window laid bare (grown, or painted over by its owner):
      // all of it is drawn afresh, black when there is nothing to show.
      if (host_->TakeExposed()) {
        composer_.Invalidate();
        blackShown_ = false;
      }
      if (const auto size = host_->TakeResize(); size && size->width > 0 && size->height > 0 && !session_.Ended()) {
        Resize(size->width, size->height);
      }
    }
    session_.RunTimers(NowMs());
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        session_.Terminate();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != SDL_GetWindowID(show_.window)) break;
        // The other monitors' windows are black by themselves.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          composer_.Invalidate();
          blackShown_ = false;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          int width = 0;
          int height = 0;
          SDL_GetWindowSize(show_.window, &width, &height);
          if (width > 0 && height > 0 && (width != state_.screenWidthPx || height != state_.screenHeightPx)) {
            Resize(width, height);
          }
        }
        break;
      default:
        break;
    }
    // Under a host, input is the host's.
    if (hosted_) return;
    switch (event.type) {
      case SDL_KEYDOWN:
        session_.KeyDown(KeyCodeOf(event.key.keysym.sym));
        break;
      case SDL_MOUSEBUTTONDOWN:
        session_.MouseDown();
        break;
      case SDL_MOUSEMOTION:
        NotePointer(event.motion);
        session_.MouseMove();
        break;
      default:
        break;
    }
  }

  // Each frame, start to start on the pacer's beat: move the show by the
  // time that passed, load the next picture when this one has gone, draw,
  // hand the events their turn, and sleep until the next beat.
  void RunAnimation() {
    showIndex_ = 0;
    WantNextPicture();
    animating_ = presenter_ != nullptr && TakeWantedPicture();
    TellIfNothingToShow();
    pacer_.Start(Now());
    frameBegan_ = Now();
    // The first frame after a start shows the picture where it was placed.
    bool justStarted = true;
    while (!session_.StopRequested()) {
      if (animating_) {
        if (!justStarted) BeginFrame();
        justStarted = false;
        if (!animating_) continue;
        DrawFrame();
        Yield();
        if (session_.StopRequested()) break;
        SleepFor(pacer_.WaitBeforeNextFrame(Now()));
        // A SIGTERM that cut the sleep short is not kept waiting for a frame.
        if (terminateRequested != 0) session_.Terminate();
      } else {
        // Nothing to show (or the next picture still decoding): black,
        // asleep until an event or a timer is due or a short while has
        // passed.
        if (!blackShown_) {
          DrawFrame();
          blackShown_ = true;
        }
        const int64_t untilTimer = session_.UntilNextTimer(NowMs()).value_or(kIdleWaitMs);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<int64_t>(untilTimer, 1, kIdleWaitMs))) != 0) {
          Handle(event);
        }
        Yield();
        justStarted = true;
        // The awaited picture starts the moment its decode has ended.
        if (presenter_ != nullptr && wanted_ && !session_.StopRequested() && TakeWantedPicture()) {
          animating_ = true;
          pacer_.Start(Now());
          frameBegan_ = Now();
        }
        TellIfNothingToShow();
      }
    }
  }

  // When no picture of the first pass could be shown, the host's window
  // stays black: its log says why, once.
  void TellIfNothingToShow() {
    if (!hosted_ || presenter_ == nullptr || wanted_ || !currentPath_.empty() || toldNothingToShow_) return;
    toldNothingToShow_ = true;
    if (context_.nothingToShow) context_.nothingToShow(failures_);
  }

  void BeginFrame() {
    const auto now = Now();
    pacer_.BeginFrame(now);
    const double steps = pacer_.StepsSince(now);
    // The interval that just ended held the previous frame's picture
    // change, if any: that is the frame a change could make late.
    if (context_.frameObserver) {
      context_.frameObserver(FrameReport{std::chrono::duration<double>(now - frameBegan_).count(), changedLastFrame_});
    }
    frameBegan_ = now;
    changedLastFrame_ = StepFrame(state_, motion_, steps);
    if (changedLastFrame_) {
      WantNextPicture();
      animating_ = TakeWantedPicture();
    }
  }

  ShowContext& context_;
  const bool hosted_;
  ShowSession session_;
  const MotionSettings motion_;
  std::optional<HostWindowWatch> host_;
  std::vector<Screen> screens_;
  Screen show_;
  std::unique_ptr<toolkit::FramePresenter> presenter_;
  FrameComposer composer_;
  FramePacer pacer_;
  ShowState state_;
  PicturePrefetcher prefetcher_;
  MemoryImage mirror_;
  std::string currentPath_;
  // The picture the show waits for: its decode has not ended yet.
  std::optional<std::string> wanted_;
  // How many more pictures may be skipped before the show gives up looking.
  int skipsLeft_ = 0;
  std::optional<PointerPosition> pointerAt_;
  FramePacer::Duration frameBegan_{0};
  bool changedLastFrame_ = false;
  int showIndex_ = 0;
  bool animating_ = false;
  bool blackShown_ = false;
  bool toldNothingToShow_ = false;
  // Why the pictures that could not be shown could not, for the note above.
  imaging::LoadFailures failures_;
};

}  // namespace

int RunShow(ShowContext& context) {
  terminateRequested = 0;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  SaverWindow window(context);
  return window.Run();
}

}  // namespace saver
