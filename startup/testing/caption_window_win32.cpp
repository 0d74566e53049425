// A top-level window with the caption given on the command line, for the
// single-instance tests under Wine: while it is open, Pelmora.scr must
// refuse every mode. It ends by itself after a minute.
//
//   caption_window.exe HEX
//
// HEX is the caption's UTF-8 bytes in hexadecimal, so that it reaches the
// window whatever character set Wine reads command lines in.
#include <windows.h>

#include <string>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;

LRESULT CALLBACK CaptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kLifetimeTimer) {
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::string utf8;
  for (const wchar_t* p = argv[1]; p[0] != 0 && p[1] != 0; p += 2) {
    const auto digit = [](wchar_t c) { return c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10; };
    utf8 += static_cast<char>(digit(p[0]) * 16 + digit(p[1]));
  }
  std::wstring caption(utf8.size(), L'\0');
  caption.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                           caption.data(), static_cast<int>(caption.size()))));
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CaptionProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = L"PelmoraTestCaption";
  if (!::RegisterClassW(&windowClass)) return 1;
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, caption.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                  nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ::SetTimer(window, kLifetimeTimer, 60000, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
