// The preview window on Windows: a child window of the display settings'
// small monitor picture, at (0, 0) and the host's size, drawing the still at
// its own size from the top-left corner on black.
//
// The host owns the window's life: a child window goes when its parent is
// destroyed, and the program ends then. The host may live in another process
// (it does: the display settings), so a timer also checks that it still
// exists and follows its size, as nothing tells a child of another process
// that its parent was resized.
#include <windows.h>

#include <string>

#include "startup/preview_window.h"
#include "toolkit/wide_text.h"

namespace startup {
namespace {

constexpr wchar_t kClassName[] = L"Pelmora_Preview";
constexpr UINT_PTR kHostTimer = 1;
constexpr UINT kHostCheckMilliseconds = 200;

HBITMAP MakePictureBitmap(const PreviewPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // 0xRRGGBB is the DIB's own B,G,R,x byte order.
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < picture.pixels.size(); ++i) out[i] = picture.pixels[i] & 0xFFFFFF;
  ::GdiFlush();
  return bitmap;
}

SIZE HostSize(HWND host) {
  RECT rect{};
  if (!::GetWindowRect(host, &rect)) return {0, 0};
  return {rect.right - rect.left, rect.bottom - rect.top};
}

class Win32PreviewWindow final : public PreviewWindow {
 public:
  explicit Win32PreviewWindow(const PreviewPicture& picture)
      : instance_(::GetModuleHandleW(nullptr)),
        caption_(toolkit::Widen(kPreviewCaption)),
        picture_(MakePictureBitmap(picture)),
        pictureWidth_(picture.width),
        pictureHeight_(picture.height) {}
  ~Win32PreviewWindow() override {
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
    if (picture_ != nullptr) ::DeleteObject(picture_);
  }
  Win32PreviewWindow(const Win32PreviewWindow&) = delete;
  Win32PreviewWindow& operator=(const Win32PreviewWindow&) = delete;

  int OpenInHost(unsigned long handle) override {
    host_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    if (!::IsWindow(host_) || !Register()) return 1;
    const SIZE size = HostSize(host_);
    window_ = ::CreateWindowExW(0, kClassName, caption_.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                size.cx, size.cy, host_, nullptr, instance_, this);
    if (window_ == nullptr) return 1;
    ::SetTimer(window_, kHostTimer, kHostCheckMilliseconds, nullptr);
    return 0;
  }

  int OpenOwn(int width, int height) override {
    if (!Register()) return 1;
    // A window of our own whose inside is width x height.
    RECT frame{0, 0, width, height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    window_ = ::CreateWindowExW(0, kClassName, caption_.c_str(), style | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
    return window_ != nullptr ? 0 : 1;
  }

  int Run() override {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    window_ = nullptr;
    return 0;
  }

 private:
  bool Register() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    windowClass.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(1));
    return ::RegisterClassExW(&windowClass) != 0;
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32PreviewWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(window, message, wParam, lParam);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT:
        Paint(window);
        return 0;
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel
      case WM_TIMER:
        if (wParam == kHostTimer && host_ != nullptr) {
          if (!::IsWindow(host_)) {
            ::DestroyWindow(window);
            return 0;
          }
          const SIZE size = HostSize(host_);
          RECT own{};
          ::GetClientRect(window, &own);
          if (own.right != size.cx || own.bottom != size.cy) {
            ::SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
        return 0;
      case WM_KEYDOWN:
        // Only the window of our own takes keys; in a host they are the host's.
        if (host_ == nullptr) ::DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        ::KillTimer(window, kHostTimer);
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void Paint(HWND window) const {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client{};
    ::GetClientRect(window, &client);
    // The picture at its own size, cut where the window is smaller; black
    // around it where the window is larger.
    HDC memory = ::CreateCompatibleDC(dc);
    if (memory != nullptr && picture_ != nullptr) {
      HGDIOBJ previous = ::SelectObject(memory, picture_);
      ::BitBlt(dc, 0, 0, pictureWidth_, pictureHeight_, memory, 0, 0, SRCCOPY);
      ::SelectObject(memory, previous);
      ::ExcludeClipRect(dc, 0, 0, pictureWidth_, pictureHeight_);
    }
    if (memory != nullptr) ::DeleteDC(memory);
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::EndPaint(window, &paint);
  }

  HINSTANCE instance_;
  std::wstring caption_;
  HWND host_ = nullptr;
  HWND window_ = nullptr;
  HBITMAP picture_;  // the persistent surface: the decoded still
  int pictureWidth_;
  int pictureHeight_;
};

}  // namespace

std::unique_ptr<PreviewWindow> CreatePreviewWindow(const PreviewPicture& picture) {
  return std::make_unique<Win32PreviewWindow>(picture);
}

}  // namespace startup
