// The saver window Corvane_S on SDL2 and the frame loop of the show.
//
// A standalone show opens a borderless, always-on-top window covering the
// primary monitor (captioned "Pelmora_Main", by which a second start finds it)
// and a black one over every other monitor. Under a screen-saver host the show
// draws inside the host's window instead, follows its size, leaves the pointer
// and input to the host and ends on SIGTERM or when the host window goes.
//
// Each frame clears to black, draws the picture at its sub-pixel place and
// then every mirror line as a one-pixel-high copy of one row of the
// upside-down texture; linear filtering makes half-pixel steps glide. The
// geometry comes from saver/geometry.h, the pace from saver/frame_pacing.h,
// and everything input and music do from saver/show_session.h.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictures/show_order.h"
#include "saver/frame_pacing.h"
#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "saver/picture_prefetcher.h"
#include "saver/saver.h"
#include "saver/show_pointer.h"
#include "saver/show_session.h"
#include "saver/x11_host.h"

namespace saver {
namespace {

constexpr char kSaverCaption[] = "Pelmora_Main";
// How long the loop may sleep while nothing moves: SIGTERM must end the
// show within 100 ms.
constexpr int64_t kIdleWaitMs = 40;
// Made for OpenGL from the start, so that creating the renderer does not
// replace the window.
constexpr Uint32 kWindowFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_OPENGL;

volatile std::sig_atomic_t terminateRequested = 0;
void OnTerminate(int) { terminateRequested = 1; }

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

FramePacer::Duration Now() {
  return std::chrono::duration_cast<FramePacer::Duration>(Clock::now().time_since_epoch());
}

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
  SDL_Renderer* renderer = nullptr;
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
    session_.StartMusic(NowMs());
    context_.random.SeedFromClock();
    const auto direction = static_cast<int>(2.0 * context_.random.Next()) == 0 ? SlideDirection::kRightwards
                                                                               : SlideDirection::kLeftwards;
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(show_.renderer, &width, &height);
    state_ = StartShow(width, height, motion_, direction);
    for (Screen& screen : screens_) {
      DrawBlack(screen);
      SDL_ShowWindow(screen.window);
      if (!hosted_) SDL_RaiseWindow(screen.window);
    }
    if (hosted_) LeaveInputToHost(show_.window);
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
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SurviveXErrors();
    return hosted_ ? OpenInHost() : OpenOnEveryMonitor();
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
    ShowSdlPointer().Attach();
    bool fromSdl = true;
    const std::vector<SDL_Rect> monitors = Monitors(&fromSdl);
    for (size_t i = 0; i < monitors.size(); ++i) {
      const SDL_Rect& bounds = monitors[i];
      // A monitor showing part of the primary's picture (a clone) needs no
      // window of its own: it would hide the show.
      if (i > 0 && Inside(bounds, monitors.front())) continue;
      // Full screen where SDL knows the monitor, so that a window manager
      // puts nothing above it; a plain window sized to it elsewhere.
      const Uint32 flags = kWindowFlags | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN |
                           (fromSdl ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      // The show on the primary monitor; the others stay black while it runs.
      Screen screen;
      screen.window = SDL_CreateWindow(i == 0 ? kSaverCaption : "", bounds.x, bounds.y, bounds.w, bounds.h, flags);
      if (screen.window == nullptr) {
        if (i == 0) return false;
        continue;
      }
      screen.renderer = CreateRenderer(screen.window, i == 0);
      if (screen.renderer == nullptr) {
        SDL_DestroyWindow(screen.window);
        if (i == 0) return false;
        continue;
      }
      screens_.push_back(screen);
    }
    show_ = screens_.front();
    return true;
  }

  bool OpenInHost() {
    host_.emplace(context_.hostWindow);
    if (!host_->Valid()) return false;
    const WindowSize size = host_->Size();
    Screen screen;
    if (host_->IsRoot()) {
      // The root cannot take a child of ours without it becoming a window of
      // its own on the screen: draw on the root itself.
      screen.window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(context_.hostWindow));
    } else {
      // No caption: the host starts one of us per monitor, and a caption
      // would make the second refuse to run beside the first.
      screen.window = SDL_CreateWindow("", 0, 0, std::max(1, size.width), std::max(1, size.height),
                                       kWindowFlags | SDL_WINDOW_HIDDEN);
    }
    if (screen.window == nullptr) return false;
    screen.renderer = CreateRenderer(screen.window, true);
    // Moved into the host only once the renderer is made: making it may
    // replace the window's X window with one of another visual.
    if (screen.renderer == nullptr ||
        (!host_->IsRoot() && !EmbedInHost(screen.window, context_.hostWindow))) {
      if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
      SDL_DestroyWindow(screen.window);
      return false;
    }
    screens_.push_back(screen);
    show_ = screen;
    return true;
  }

  SDL_Renderer* CreateRenderer(SDL_Window* window, bool forShow) {
    const Uint32 flags = SDL_RENDERER_ACCELERATED | (forShow ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer != nullptr && forShow) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer, &info);
      SDL_DisplayMode mode{};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
      const int refresh = SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
      pacer_ = FramePacer((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? FramePacer::WithVsync(refresh)
                                                                         : FramePacer::WithoutVsync());
    }
    return renderer;
  }

  void Close() {
    picture_.reset();
    mirror_.Free();
    if (host_ && host_->Destroyed()) {
      // Our window went with the host's. Taking it down through SDL would
      // wait forever for the window system to confirm it is hidden; the
      // process ends right after, and its windows go with it.
      screens_.clear();
      show_ = Screen{};
      return;
    }
    for (Screen& screen : screens_) {
      if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
      // The root and the host belong to others; a window made from the root
      // is only forgotten by SDL, never destroyed.
      if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    }
    screens_.clear();
    show_ = Screen{};
    ShowSdlPointer().Detach();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void DrawBlack(const Screen& screen) {
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderPresent(screen.renderer);
  }

  // The picture that follows in the show order; an unreadable one is
  // skipped. False when no picture of a whole pass could be loaded.
  bool LoadNextPicture() {
    FreeMemoryImage(mirror_);
    picture_.reset();
    const int count = context_.pictures.PictureCount;
    if (count <= 0 || context_.showOrder.size() <= static_cast<size_t>(count)) return false;
    for (int attempt = 0; attempt < count; ++attempt) {
      ++showIndex_;
      const std::string path = PathAt(showIndex_);
      // A pass used up: the next one gets an order of its own.
      if (showIndex_ >= count) {
        pictures::MakeShowOrder(context_.showOrder, context_.settings.ChangeMode, static_cast<int16_t>(count),
                                context_.random);
        showIndex_ = 0;
      }
      if (!path.empty() && ShowPicture(path, prefetcher_.Take(path, TargetHeight(state_.screenHeightPx)))) {
        currentPath_ = path;
        const std::string next = PathAt(showIndex_ + 1);
        if (!next.empty()) prefetcher_.Request(next, TargetHeight(state_.screenHeightPx));
        return true;
      }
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
    picture_ = MakePictureTexture(show_.renderer, picture->pixels);
    mirror_ = MakeMirrorImage(show_.renderer, picture->pixels);
    if (!picture_ || !mirror_.Usable()) {
      picture_.reset();
      mirror_.Free();
      return false;
    }
    PlaceNewPicture(state_, picture->shownWidth, picture->shownHeight);
    return true;
  }

  // The host window changed size: the show starts the picture on screen
  // afresh at the new size.
  void Resize(int width, int height) {
    state_ = StartShow(width, height, motion_, state_.direction);
    if (currentPath_.empty()) return;
    FreeMemoryImage(mirror_);
    picture_.reset();
    animating_ = ShowPicture(currentPath_, prefetcher_.Take(currentPath_, TargetHeight(state_.screenHeightPx))) ||
                 LoadNextPicture();
    blackShown_ = false;
    pacer_.Start(Now());
  }

  void DrawFrame() {
    SDL_Renderer* renderer = show_.renderer;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (picture_ && mirror_.Usable()) {
      const SDL_FRect box{state_.left, state_.top, state_.width, state_.height};
      SDL_RenderCopyF(renderer, picture_.get(), nullptr, &box);
      MirrorLinesInto(lines_, state_.left, state_.top, state_.height, mirror_.Height(), state_.mirrorSlant,
                      state_.phase, motion_.waveSize);
      const float width = static_cast<float>(mirror_.Width());
      for (const MirrorLine& line : lines_) {
        const SDL_Rect row{0, line.sourceRow, mirror_.Width(), 1};
        const SDL_FRect place{line.x, line.y, width, 1.0f};
        // A row that cannot be drawn stops the animation; input still ends
        // the show.
        if (SDL_RenderCopyF(renderer, mirror_.Texture(), &row, &place) != 0) {
          animating_ = false;
          break;
        }
      }
    }
    SDL_RenderPresent(renderer);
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
      if (const auto size = host_->TakeResize(); size && !host_->IsRoot() && !session_.Ended()) {
        SDL_SetWindowSize(show_.window, std::max(1, size->width), std::max(1, size->height));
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
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          if (event.window.windowID == SDL_GetWindowID(show_.window)) blackShown_ = false;
          for (const Screen& screen : screens_) {
            if (SDL_GetWindowID(screen.window) == event.window.windowID && screen.window != show_.window) {
              DrawBlack(screen);
            }
          }
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                   event.window.windowID == SDL_GetWindowID(show_.window)) {
          int width = 0;
          int height = 0;
          SDL_GetRendererOutputSize(show_.renderer, &width, &height);
          if (width != state_.screenWidthPx || height != state_.screenHeightPx) Resize(width, height);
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

  void RunAnimation() {
    showIndex_ = 0;
    animating_ = LoadNextPicture();
    pacer_.Start(Now());
    frameBegan_ = Now();
    while (!session_.StopRequested()) {
      if (animating_) {
        DrawFrame();
        Yield();
        if (session_.StopRequested()) break;
        const auto now = Now();
        const double steps = pacer_.StepsSince(now);
        // The interval that just ended held the previous frame's picture
        // change, if any: that is the frame a change could make late.
        if (context_.frameObserver) {
          context_.frameObserver(
              FrameReport{std::chrono::duration<double>(now - frameBegan_).count(), changedLastFrame_});
        }
        frameBegan_ = now;
        changedLastFrame_ = StepFrame(state_, motion_, steps);
        if (changedLastFrame_) animating_ = LoadNextPicture();
        const auto wait = pacer_.WaitBeforeNextFrame(Now());
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
      } else {
        // Nothing to show: black, asleep until an event or a timer is due.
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
      }
    }
  }

  ShowContext& context_;
  const bool hosted_;
  ShowSession session_;
  const MotionSettings motion_;
  std::optional<HostWindowWatch> host_;
  std::vector<Screen> screens_;
  Screen show_;
  FramePacer pacer_;
  ShowState state_;
  PicturePrefetcher prefetcher_;
  UniqueTexture picture_;
  MemoryImage mirror_;
  std::vector<MirrorLine> lines_;
  std::string currentPath_;
  std::optional<PointerPosition> pointerAt_;
  FramePacer::Duration frameBegan_{0};
  bool changedLastFrame_ = false;
  int showIndex_ = 0;
  bool animating_ = false;
  bool blackShown_ = false;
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
