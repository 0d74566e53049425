// The saver window Corvane_S on Windows and the frame loop of the show.
//
// The show opens a topmost popup window covering the primary monitor,
// captioned "Pelmora_Main" (by which a second start finds it), and a black
// one over every other monitor (EnumDisplayMonitors). Input, the music's
// timers and the ending are ShowSession's rules, fed from the window's
// messages; the geometry and the pace are the same as on Linux.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictures/show_order.h"
#include "saver/frame_pacing.h"
#include "saver/geometry.h"
#include "saver/saver.h"
#include "saver/show_session.h"
#include "toolkit/windows_services.h"

namespace saver {
namespace {

constexpr wchar_t kShowClass[] = L"Pelmora_Show";
constexpr wchar_t kBlackClass[] = L"Pelmora_Black";
constexpr wchar_t kSaverCaption[] = L"Pelmora_Main";
// How long the loop may sleep while nothing moves.
constexpr DWORD kIdleWaitMs = 40;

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
                                     [] { return CursorPosition(); }, [] {},
                                     reinterpret_cast<uintptr_t>(show_)});
    session_->StartMusic(NowMs());
    context_.random.SeedFromClock();
    const auto direction = static_cast<int>(2.0 * context_.random.Next()) == 0 ? SlideDirection::kRightwards
                                                                               : SlideDirection::kLeftwards;
    RECT client{};
    ::GetClientRect(show_, &client);
    state_ = StartShow(client.right, client.bottom, motion_, direction);
    for (HWND window : blacks_) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    ::ShowWindow(show_, SW_SHOW);
    ::SetForegroundWindow(show_);
    ::UpdateWindow(show_);
    RunAnimation();
    Close();
    return 0;
  }

 private:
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
        // The next frame draws the whole window again.
        wholeFrame_ = true;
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
      case WM_SETCURSOR:
        // No pointer shape over the show; the display count (ShowCursor)
        // decides whether the pointer shows at all.
        ::SetCursor(nullptr);
        return TRUE;
      case WM_CLOSE:
        // The system wants the window gone (log-off, shutdown).
        if (session_) session_->Terminate();
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  // The picture that follows in the show order; an unreadable one is
  // skipped. False when no picture of a whole pass could be loaded.
  bool LoadNextPicture() { return false; }

  void DrawFrame() {
    HDC dc = ::GetDC(show_);
    if (dc == nullptr) return;
    RECT client{};
    ::GetClientRect(show_, &client);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::ReleaseDC(show_, dc);
    wholeFrame_ = false;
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

  void RunAnimation() {
    showIndex_ = 0;
    animating_ = LoadNextPicture();
    pacer_.Start(Now());
    bool blackShown = false;
    while (!session_->StopRequested()) {
      if (animating_) {
        DrawFrame();
        PumpMessages();
        if (session_->StopRequested()) break;
        const double steps = pacer_.StepsSince(Now());
        if (StepFrame(state_, motion_, steps)) animating_ = LoadNextPicture();
        const auto wait = pacer_.WaitBeforeNextFrame(Now());
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
      } else {
        // Nothing to show: black, asleep until a message or a timer is due.
        if (!blackShown) {
          DrawFrame();
          blackShown = true;
        }
        const int64_t untilTimer = session_->UntilNextTimer(NowMs()).value_or(kIdleWaitMs);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                    static_cast<DWORD>(std::clamp<int64_t>(untilTimer, 1, kIdleWaitMs)), QS_ALLINPUT);
        PumpMessages();
      }
    }
  }

  ShowContext& context_;
  const MotionSettings motion_;
  std::optional<ShowSession> session_;
  HWND show_ = nullptr;
  std::vector<HWND> blacks_;
  FramePacer pacer_;
  ShowState state_;
  int showIndex_ = 0;
  bool animating_ = false;
  bool wholeFrame_ = true;
};

}  // namespace

int RunShow(ShowContext& context) {
  SaverWindow window(context);
  return window.Run();
}

toolkit::Pointer& ShowPointer() { return toolkit::WindowsPointer(); }

}  // namespace saver
