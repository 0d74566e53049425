// The saver window Corvane_S on Windows.
//
// The show opens a topmost popup window covering the primary monitor,
// captioned "Pelmora_Main" (by which a second start finds it), and a black
// one over every other monitor (EnumDisplayMonitors). A change of the
// resolution or of the monitors while the show runs lays the windows out
// again over the new monitors, and the show at the new size.
//
// Frames go into a DIB section and only the rectangles that changed go to
// the window (toolkit's GDI presenter: BitBlt). Where the desktop composes
// the screen, presenting waits for the composition (DwmFlush) and the beat is
// a little under the refresh period; elsewhere a waitable timer holds the
// loop to 60 frames a second. While it waits, the window's messages still
// wake it.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "saver/saver.h"
#include "saver/screen_policy.h"
#include "saver/show_display.h"
#include "saver/show_loop.h"
#include "saver/show_session.h"
#include "toolkit/frame_presenter_win32.h"
#include "toolkit/wide_text.h"
#include "toolkit/window_finder.h"
#include "toolkit/windows_services.h"

namespace saver {
namespace {

constexpr wchar_t kShowClass[] = L"Pelmora_Show";
constexpr wchar_t kBlackClass[] = L"Pelmora_Black";
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later).
constexpr DWORD kHighResolutionTimer = 0x2;

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Screen>*>(data)->push_back(
        Screen{"", r.left, r.top, r.right - r.left, r.bottom - r.top, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

// The monitors as the system lists them; which gets the show and which are
// black is the show's one screen policy (saver/screen_policy.h).
std::vector<Screen> Monitors() {
  std::vector<Screen> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  if (monitors.empty()) {
    monitors.push_back(Screen{"", 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), true});
  }
  return monitors;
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

int RefreshRate() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) return 60;
  return static_cast<int>(mode.dmDisplayFrequency);
}

class Win32ShowDisplay final : public ShowDisplay {
 public:
  ~Win32ShowDisplay() override {
    if (!closed_) Close(false);
  }

  bool Open() override {
    instance_ = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW show{};
    show.cbSize = sizeof show;
    show.lpfnWndProc = &Win32ShowDisplay::Dispatch;
    show.hInstance = instance_;
    show.hbrBackground = nullptr;  // every pixel is drawn by the frame
    show.lpszClassName = kShowClass;
    show.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(1));
    // The arrow: whether it shows at all is the display count's matter
    // (hidden for a screen-saver show, ShowCursor in Main).
    show.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    WNDCLASSEXW black = show;
    black.lpfnWndProc = BlackProc;
    black.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    black.lpszClassName = kBlackClass;
    if (!::RegisterClassExW(&show) || !::RegisterClassExW(&black)) return false;

    const std::vector<Screen> monitors = Monitors();
    const ScreenPlan plan = PlanScreens(monitors);
    if (!plan.picture) return false;
    MakeBlackWindows(monitors, plan);
    const Screen& shown = monitors[*plan.picture];
    const std::wstring caption = toolkit::Widen(toolkit::kSaverCaption);
    show_ = ::CreateWindowExW(kExStyle, kShowClass, caption.c_str(), kStyle, shown.x, shown.y, shown.width,
                              shown.height, nullptr, nullptr, instance_, this);
    if (show_ == nullptr) return false;
    RECT client{};
    ::GetClientRect(show_, &client);
    width_ = client.right;
    height_ = client.bottom;
    presenter_ = toolkit::CreateGdiFramePresenter(show_);
    if (presenter_ && !presenter_->Resize(std::max(1, width_), std::max(1, height_))) presenter_.reset();
    for (HWND window : blacks_) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    ::ShowWindow(show_, SW_SHOW);
    ::SetForegroundWindow(show_);
    ::UpdateWindow(show_);
    return true;
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Hosted() const override { return false; }
  toolkit::FramePresenter* Presenter() override { return presenter_.get(); }
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(show_); }
  std::chrono::nanoseconds FrameInterval() const override {
    return toolkit::DesktopCompositionOn() ? FramePacer::WithVsync(RefreshRate()) : FramePacer::WithoutVsync();
  }

  void TakeEvents(std::vector<ShowEvent>& events) override {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        Report(ShowEvent{ShowEvent::Kind::kEnd});
        break;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    events.insert(events.end(), reported_.begin(), reported_.end());
    reported_.clear();
  }

  // On a waitable timer: Sleep's granularity (15.6 ms unless the clock is
  // raised) would make a 60 Hz beat stumble.
  void Wait(std::chrono::nanoseconds limit) override {
    if (limit.count() <= 0 || !reported_.empty()) return;
    if (timer_ == nullptr) {
      timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
      if (timer_ == nullptr) {
        // An older system: a plain timer, with the system clock raised to
        // 1 ms for the show's life.
        timer_ = ::CreateWaitableTimerW(nullptr, TRUE, nullptr);
        coarseClock_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
      }
    }
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<int64_t>(1, limit.count() / 100);  // relative, in 100 ns
    if (timer_ == nullptr || !::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      std::this_thread::sleep_for(limit);
      return;
    }
    // The timer's, or a message's; a stuck timer is bounded too.
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count() + 1;
    ::MsgWaitForMultipleObjects(1, &timer_, FALSE, static_cast<DWORD>(bound), QS_ALLINPUT);
  }

  void Close(bool processEndsWithShow) override {
    closed_ = true;
    if (timer_ != nullptr) ::CloseHandle(timer_);
    timer_ = nullptr;
    if (coarseClock_) ::timeEndPeriod(1);
    coarseClock_ = false;
    // The process ends right after: its windows go with it at once. Taking
    // them down first hides each one, and Wine waits up to two seconds for
    // the X server to report each hidden window withdrawn, the show frozen
    // on screen meanwhile.
    if (processEndsWithShow) {
      presenter_.release();
      return;
    }
    presenter_.reset();
    DestroyBlackWindows();
    if (show_ != nullptr) {
      HWND window = show_;
      show_ = nullptr;
      ::DestroyWindow(window);
    }
  }

 private:
  void MakeBlackWindows(const std::vector<Screen>& monitors, const ScreenPlan& plan) {
    for (size_t i = 0; i < monitors.size(); ++i) {
      // A monitor showing part of the show's (a clone) has no role: a
      // window there would hide the show.
      if (plan.roles[i] != ScreenRole::kBlack) continue;
      const Screen& m = monitors[i];
      HWND window = ::CreateWindowExW(kExStyle, kBlackClass, L"", kStyle, m.x, m.y, m.width, m.height, nullptr,
                                      nullptr, instance_, nullptr);
      if (window != nullptr) blacks_.push_back(window);
    }
  }

  void DestroyBlackWindows() {
    for (HWND window : blacks_) ::DestroyWindow(window);
    blacks_.clear();
  }

  // The resolution or the monitors changed: the windows cover the monitors
  // as they are now; the show's window reports its new size (WM_SIZE).
  void LayOutAgain() {
    const std::vector<Screen> monitors = Monitors();
    const ScreenPlan plan = PlanScreens(monitors);
    if (!plan.picture) return;
    DestroyBlackWindows();
    MakeBlackWindows(monitors, plan);
    for (HWND window : blacks_) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    const Screen& shown = monitors[*plan.picture];
    ::SetWindowPos(show_, HWND_TOPMOST, shown.x, shown.y, shown.width, shown.height, SWP_NOACTIVATE);
  }

  void Report(const ShowEvent& event) { reported_.push_back(event); }

  static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32ShowDisplay*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) return self->Handle(window, message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        ::BeginPaint(window, &paint);
        ::EndPaint(window, &paint);
        // The window lost what it showed: the next frame draws all of it.
        Report(ShowEvent{ShowEvent::Kind::kExposed});
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        ShowEvent key{ShowEvent::Kind::kKey};
        key.keyCode = wParam == VK_LEFT ? kKeyLeft : wParam == VK_RIGHT ? kKeyRight : 0;
        Report(key);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        Report(ShowEvent{ShowEvent::Kind::kButton});
        return 0;
      case WM_MOUSEMOVE: {
        ShowEvent moved{ShowEvent::Kind::kPointerMoved};
        POINT point{};
        if (::GetCursorPos(&point)) {
          moved.x = point.x;
          moved.y = point.y;
        }
        Report(moved);
        return 0;
      }
      case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && LOWORD(lParam) > 0 && HIWORD(lParam) > 0) {
          width_ = LOWORD(lParam);
          height_ = HIWORD(lParam);
          ShowEvent resized{ShowEvent::Kind::kResized};
          resized.width = width_;
          resized.height = height_;
          Report(resized);
        }
        return 0;
      case WM_DISPLAYCHANGE:
        LayOutAgain();
        return 0;
      case WM_SYSCOMMAND:
        // The system would start the screen saver again, or close the
        // window by a key of its own; the show's rules decide.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE) return 0;
        break;
      case WM_CLOSE:
        // The system wants the window gone (log-off, shutdown).
        Report(ShowEvent{ShowEvent::Kind::kEnd});
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  HINSTANCE instance_ = nullptr;
  HWND show_ = nullptr;
  std::vector<HWND> blacks_;
  std::vector<ShowEvent> reported_;
  std::unique_ptr<toolkit::FramePresenter> presenter_;
  HANDLE timer_ = nullptr;
  bool coarseClock_ = false;
  bool closed_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

std::unique_ptr<ShowDisplay> CreatePlatformShowDisplay(ShowContext&) { return std::make_unique<Win32ShowDisplay>(); }

toolkit::Pointer& ShowPointer() { return toolkit::WindowsPointer(); }

}  // namespace saver
