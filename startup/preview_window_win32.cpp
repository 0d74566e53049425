// The preview window Corvane_R ("Preview Window") on Windows: a child window
// of the display settings' small monitor picture, at (0, 0) and the host's
// size, drawing the built-in still of the show at its own size from the
// top-left corner on black.
//
// The host owns the window's life: a child window goes when its parent is
// destroyed, and the program ends then. The host may live in another process
// (it does: the display settings), so a timer also checks that it still
// exists and follows its size, as nothing tells a child of another process
// that its parent was resized.
//
// Without a window argument (or with 0) the preview opens in a small window
// of its own that a key or its close box ends; a handle that names no
// window ends the program at once with status 1.
#include <windows.h>

#include <optional>
#include <string>

#include "startup/command_line.h"
#include "startup/preview.h"
#include "startup/preview_picture.h"

namespace startup {
namespace {

constexpr wchar_t kClassName[] = L"Pelmora_Preview";
constexpr wchar_t kCaption[] = L"Preview Window";
constexpr UINT_PTR kHostTimer = 1;
constexpr UINT kHostCheckMilliseconds = 200;

struct PreviewState {
  HWND host = nullptr;
  HBITMAP picture = nullptr;  // the persistent surface: the decoded still
  int pictureWidth = 0;
  int pictureHeight = 0;
};

PreviewState g_state;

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

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  RECT client{};
  ::GetClientRect(window, &client);
  // The picture at its own size, cut where the window is smaller; black
  // around it where the window is larger.
  HDC memory = ::CreateCompatibleDC(dc);
  if (memory != nullptr && g_state.picture != nullptr) {
    HGDIOBJ previous = ::SelectObject(memory, g_state.picture);
    ::BitBlt(dc, 0, 0, g_state.pictureWidth, g_state.pictureHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    ::ExcludeClipRect(dc, 0, 0, g_state.pictureWidth, g_state.pictureHeight);
  }
  if (memory != nullptr) ::DeleteDC(memory);
  ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::EndPaint(window, &paint);
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_TIMER:
      if (wParam == kHostTimer && g_state.host != nullptr) {
        if (!::IsWindow(g_state.host)) {
          ::DestroyWindow(window);
          return 0;
        }
        const SIZE size = HostSize(g_state.host);
        RECT own{};
        ::GetClientRect(window, &own);
        if (own.right != size.cx || own.bottom != size.cy) {
          ::SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      return 0;
    case WM_KEYDOWN:
      // Only the window of our own takes keys; in a host they are the host's.
      if (g_state.host == nullptr) ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::KillTimer(window, kHostTimer);
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int RunPreview(const std::string& windowArgument) {
  const unsigned long handle = ReadWindowHandle(windowArgument);
  HWND host = handle == 0 ? nullptr : reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  if (host != nullptr && !::IsWindow(host)) return 1;

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PreviewProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kClassName;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!::RegisterClassExW(&windowClass)) return 1;

  const PreviewPicture& picture = BuiltInPreviewPicture();
  g_state.host = host;
  g_state.picture = MakePictureBitmap(picture);
  g_state.pictureWidth = picture.width;
  g_state.pictureHeight = picture.height;

  HWND window = nullptr;
  if (host != nullptr) {
    const SIZE size = HostSize(host);
    window = ::CreateWindowExW(0, kClassName, kCaption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, size.cx,
                               size.cy, host, nullptr, instance, nullptr);
    if (window != nullptr) ::SetTimer(window, kHostTimer, kHostCheckMilliseconds, nullptr);
  } else {
    // A window of our own whose inside is the picture's size.
    RECT frame{0, 0, picture.width > 0 ? picture.width : 152, picture.height > 0 ? picture.height : 112};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    window = ::CreateWindowExW(0, kClassName, kCaption, style | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  }
  if (window == nullptr) return 1;

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (g_state.picture != nullptr) ::DeleteObject(g_state.picture);
  return 0;
}

}  // namespace startup
