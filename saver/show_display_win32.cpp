// The saver window Corvane_S on Windows and the frame loop of the show.
//
// The show opens a topmost popup window covering the primary monitor,
// captioned "Pelmora_Main" (by which a second start finds it), and a black
// one over every other monitor (EnumDisplayMonitors). Input, the music's
// timers and the ending are ShowSession's rules, fed from the window's
// messages; the geometry and the pace are the same as on Linux.
//
// Each frame is composed on the processor by the same composer as on Linux
// (saver/frame_composer.h) into a DIB section, and only the rectangles that
// changed go to the window (toolkit's GDI presenter: BitBlt). Frames start
// on the pacer's beat: where the desktop composes the screen, presenting
// waits for the composition (DwmFlush) and the beat is a little under the
// refresh period; elsewhere a waitable timer holds the loop to 60 frames a
// second. While it waits, the loop still takes the window's messages.
//
// Pictures: no decode is ever waited for. A picture that is not decoded yet
// when its turn comes leaves the screen black while the loop goes on
// (messages, timers) and starts as soon as the prefetcher has it.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictures/show_order.h"
#include "saver/frame_composer.h"
#include "saver/frame_pacing.h"
#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "saver/picture_prefetcher.h"
#include "saver/saver.h"
#include "saver/show_session.h"
#include "toolkit/gdi_frame_presenter_win32.h"
#include "toolkit/windows_services.h"

namespace saver {
namespace {

constexpr wchar_t kShowClass[] = L"Pelmora_Show";
constexpr wchar_t kBlackClass[] = L"Pelmora_Black";
constexpr wchar_t kSaverCaption[] = L"Pelmora_Main";
// How long the loop may sleep while nothing moves.
constexpr DWORD kIdleWaitMs = 40;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later).
constexpr DWORD kHighResolutionTimer = 0x2;

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

FramePacer::Duration Now() {
  return std::chrono::duration_cast<FramePacer::Duration>(Clock::now().time_since_epoch());
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info)) {
    auto& monitors = *reinterpret_cast<std::vector<MONITORINFO>*>(data);
    // The primary first: the show is drawn there.
    if (info.dwFlags & MONITORINFOF_PRIMARY) {
      monitors.insert(monitors.begin(), info);
    } else {
      monitors.push_back(info);
    }
  }
  return TRUE;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

LRESULT CALLBACK BlackProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    ::FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::EndPaint(window, &paint);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class SaverWindow {
 public:
  explicit SaverWindow(ShowContext& context)
      : context_(context), motion_{context.settings.SlideSpeed, context.settings.WaveSize, context.settings.WaveSpeed} {}

  ~SaverWindow() { Close(); }

  int Run() {
    if (!Open()) {
      Close();
      return 1;
    }
    session_.emplace(context_.argumentText, context_.settings,
                     SessionServices{context_.music, context_.system, context_.pointer,
                                     [] { return CursorPosition(); }, [this] { FreeMemoryImage(mirror_); },
                                     reinterpret_cast<uintptr_t>(show_)});
    session_->StartMusic(NowMs());
    context_.random.SeedFromClock();
    const auto direction = static_cast<int>(2.0 * context_.random.Next()) == 0 ? SlideDirection::kRightwards
                                                                               : SlideDirection::kLeftwards;
    RECT client{};
    ::GetClientRect(show_, &client);
    state_ = StartShow(client.right, client.bottom, motion_, direction);
    // Decoded while the windows are shown.
    if (const std::string first = PathAt(1); !first.empty()) prefetcher_.Request(first, TargetHeight(state_.screenHeightPx));
    presenter_ = toolkit::CreateGdiFramePresenter(show_);
    if (presenter_ && !presenter_->Resize(std::max(1L, client.right), std::max(1L, client.bottom))) presenter_.reset();
    pacer_ = FramePacer(toolkit::DesktopCompositionOn() ? FramePacer::WithVsync(RefreshRate()) : FramePacer::WithoutVsync());
    for (HWND window : blacks_) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    ::ShowWindow(show_, SW_SHOW);
    ::SetForegroundWindow(show_);
    ::UpdateWindow(show_);
    RunAnimation();
    Close();
    return 0;
  }

 private:
  static int RefreshRate() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) return 60;
    return static_cast<int>(mode.dmDisplayFrequency);
  }

  static std::optional<PointerPosition> CursorPosition() {
    POINT point{};
    if (!::GetCursorPos(&point)) return std::nullopt;
    return PointerPosition{point.x, point.y};
  }

  bool Open() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW show{};
    show.cbSize = sizeof show;
    show.lpfnWndProc = &SaverWindow::Dispatch;
    show.hInstance = instance;
    show.hbrBackground = nullptr;  // every pixel is drawn by the frame
    show.lpszClassName = kShowClass;
    show.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    // The arrow: whether it shows at all is the display count's matter
    // (hidden for a screen-saver show, ShowCursor in Main).
    show.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    WNDCLASSEXW black = show;
    black.lpfnWndProc = BlackProc;
    black.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    black.lpszClassName = kBlackClass;
    if (!::RegisterClassExW(&show) || !::RegisterClassExW(&black)) return false;

    std::vector<MONITORINFO> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
      MONITORINFO whole{};
      whole.rcMonitor = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      monitors.push_back(whole);
    }
    constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    for (size_t i = 1; i < monitors.size(); ++i) {
      const RECT& r = monitors[i].rcMonitor;
      // A monitor showing part of the primary's picture (a clone) needs no
      // window of its own: it would hide the show.
      if (Inside(r, monitors.front().rcMonitor)) continue;
      HWND window = ::CreateWindowExW(kExStyle, kBlackClass, L"", kStyle, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, nullptr, nullptr, instance, nullptr);
      if (window != nullptr) blacks_.push_back(window);
    }
    const RECT& primary = monitors.front().rcMonitor;
    show_ = ::CreateWindowExW(kExStyle, kShowClass, kSaverCaption, kStyle, primary.left, primary.top,
                              primary.right - primary.left, primary.bottom - primary.top, nullptr, nullptr, instance,
                              this);
    return show_ != nullptr;
  }

  void Close() {
    presenter_.reset();
    mirror_.Free();
    if (timer_ != nullptr) {
      ::CloseHandle(timer_);
      timer_ = nullptr;
    }
    if (coarseClock_) ::timeEndPeriod(1);
    coarseClock_ = false;
    for (HWND window : blacks_) ::DestroyWindow(window);
    blacks_.clear();
    if (show_ != nullptr) {
      HWND window = show_;
      show_ = nullptr;
      ::DestroyWindow(window);
    }
  }

  static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<SaverWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->show_ == window) return self->Handle(window, message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        ::BeginPaint(window, &paint);
        ::EndPaint(window, &paint);
        // The window lost what it showed: the next frame draws all of it.
        composer_.Invalidate();
        if (!animating_) DrawFrame();
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // The window system's key codes are the show's: VK_LEFT is 37,
        // VK_RIGHT 39.
        if (session_) session_->KeyDown(static_cast<int>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        if (session_) session_->MouseDown();
        return 0;
      case WM_MOUSEMOVE:
        if (session_) session_->MouseMove();
        return 0;
      case WM_SYSCOMMAND:
        // The system would start the screen saver again, or close the
        // window by a key of its own; the show's rules decide.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE) return 0;
        break;
      case WM_CLOSE:
        // The system wants the window gone (log-off, shutdown).
        if (session_) session_->Terminate();
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  // The change to the picture that follows in the show order: the one on
  // screen goes at once (black where the next will come) and the next is
  // taken as soon as its decode has ended, never waited for.
  void WantNextPicture() {
    skipsLeft_ = context_.pictures.PictureCount;
    AdvanceToNextPicture();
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
        if (decoded->picture) mirror_ = MakeMirrorImage(decoded->picture->pixels);
        if (decoded->picture && mirror_.Usable()) {
          PlaceNewPicture(state_, decoded->picture->shownWidth, decoded->picture->shownHeight);
          wanted_.reset();
          // A decode slower than the glide it had to fit in: the picture
          // after the next is asked for as well.
          const int ahead = PicturesAhead(decoded->took, GlideSeconds(state_));
          for (int i = 1; i <= ahead; ++i) {
            const std::string next = PathAt(showIndex_ + i);
            if (!next.empty()) prefetcher_.Request(next, height);
          }
          return true;
        }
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

  void DrawFrame() {
    if (!presenter_) return;
    presenter_->WaitUntilShown(std::chrono::milliseconds(100));
    const auto& changed =
        composer_.Compose(presenter_->Frame(), state_, mirror_.Usable() ? &mirror_ : nullptr, motion_.waveSize);
    // A frame that cannot be shown stops the animation; input still ends
    // the show.
    if (!presenter_->Present(changed)) animating_ = false;
  }

  // Waits `duration`, taking the window's messages meanwhile, on a waitable
  // timer: Sleep's granularity (15.6 ms unless the clock is raised) would
  // make a 60 Hz beat stumble.
  void SleepFor(FramePacer::Duration duration) {
    if (duration.count() <= 0) return;
    if (timer_ == nullptr) {
      timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
      if (timer_ == nullptr) {
        // An older system: a plain timer, with the system clock raised to
        // 1 ms for the show's life.
        timer_ = ::CreateWaitableTimerW(nullptr, TRUE, nullptr);
        coarseClock_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
      }
      if (timer_ == nullptr) {
        std::this_thread::sleep_for(duration);
        return;
      }
    }
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<int64_t>(1, duration.count() / 100);  // relative, in 100 ns
    if (!::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) return;
    while (!session_->StopRequested()) {
      const DWORD woke = ::MsgWaitForMultipleObjects(1, &timer_, FALSE, 1000, QS_ALLINPUT);
      if (woke != WAIT_OBJECT_0 + 1) break;  // the timer (or a stuck one's bound)
      PumpMessages();
    }
  }

  // One pass over the window system's messages and the due timer ticks.
  void PumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        session_->Terminate();
        break;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    session_->RunTimers(NowMs());
  }

  // Each frame, start to start on the pacer's beat: move the show by the
  // time that passed, load the next picture when this one has gone, draw,
  // hand the messages their turn, and wait for the next beat.
  void RunAnimation() {
    showIndex_ = 0;
    WantNextPicture();
    animating_ = presenter_ != nullptr && TakeWantedPicture();
    pacer_.Start(Now());
    frameBegan_ = Now();
    // The first frame after a start shows the picture where it was placed.
    bool justStarted = true;
    while (!session_->StopRequested()) {
      if (animating_) {
        if (!justStarted) BeginFrame();
        justStarted = false;
        if (!animating_) continue;
        DrawFrame();
        PumpMessages();
        if (session_->StopRequested()) break;
        SleepFor(pacer_.WaitBeforeNextFrame(Now()));
      } else {
        // Nothing to show (or the next picture still decoding): black,
        // asleep until a message or a timer is due or a short while has
        // passed.
        if (!blackShown_) {
          DrawFrame();
          blackShown_ = true;
        }
        const int64_t untilTimer = session_->UntilNextTimer(NowMs()).value_or(kIdleWaitMs);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                    static_cast<DWORD>(std::clamp<int64_t>(untilTimer, 1, kIdleWaitMs)), QS_ALLINPUT);
        PumpMessages();
        justStarted = true;
        // The awaited picture starts the moment its decode has ended.
        if (presenter_ != nullptr && wanted_ && !session_->StopRequested() && TakeWantedPicture()) {
          animating_ = true;
          pacer_.Start(Now());
          frameBegan_ = Now();
        }
      }
    }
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
  const MotionSettings motion_;
  std::optional<ShowSession> session_;
  HWND show_ = nullptr;
  std::vector<HWND> blacks_;
  std::unique_ptr<toolkit::FramePresenter> presenter_;
  FrameComposer composer_;
  FramePacer pacer_;
  ShowState state_;
  PicturePrefetcher prefetcher_;
  MemoryImage mirror_;
  HANDLE timer_ = nullptr;
  bool coarseClock_ = false;
  // The picture the show waits for: its decode has not ended yet.
  std::optional<std::string> wanted_;
  int skipsLeft_ = 0;
  FramePacer::Duration frameBegan_{0};
  bool changedLastFrame_ = false;
  int showIndex_ = 0;
  bool animating_ = false;
  bool blackShown_ = false;
};

}  // namespace

int RunShow(ShowContext& context) {
  SaverWindow window(context);
  return window.Run();
}

toolkit::Pointer& ShowPointer() { return toolkit::WindowsPointer(); }

}  // namespace saver
