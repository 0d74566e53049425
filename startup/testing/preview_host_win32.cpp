// A stand-in for the display settings' monitor picture, for the preview's
// tests under Wine: a green window with a green child window of the given
// size at (20, 20), whose handle it writes (decimal) to a file.
//
//   preview_host.exe HANDLE_FILE WIDTH HEIGHT
//
// Told through files beside HANDLE_FILE: ".destroy" destroys the child (the
// host closing its monitor picture), ".resize" (holding "WIDTH HEIGHT")
// resizes it. It reports the windows inside its child in ".children", one
// line each: "CAPTION|LEFT TOP WIDTH HEIGHT|VISIBLE". It ends by itself
// after a minute, so no test can leave it behind.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr int kMargin = 20;
constexpr DWORD kLifetimeMilliseconds = 60000;

std::string g_handleFile;
HWND g_child = nullptr;
DWORD g_started = 0;

std::string g_reported;

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Written whole before it appears under its name.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".part";
  std::ofstream(temporary, std::ios::binary) << text;
  ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void ReportChildren() {
  std::string report;
  for (HWND inner = g_child != nullptr ? ::GetWindow(g_child, GW_CHILD) : nullptr; inner != nullptr;
       inner = ::GetWindow(inner, GW_HWNDNEXT)) {
    char caption[128] = {};
    ::GetWindowTextA(inner, caption, sizeof caption);
    RECT rect{};
    ::GetWindowRect(inner, &rect);
    ::MapWindowPoints(nullptr, g_child, reinterpret_cast<POINT*>(&rect), 2);
    report += std::string(caption) + "|" + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
              std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top) + "|" +
              (::IsWindowVisible(inner) ? "1" : "0") + "\n";
  }
  if (report != g_reported) {
    WriteWhole(g_handleFile + ".children", report);
    g_reported = report;
  }
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kPollTimer) {
    if (g_child != nullptr && Exists(g_handleFile + ".destroy")) {
      ::DestroyWindow(g_child);
      g_child = nullptr;
    }
    if (g_child != nullptr && Exists(g_handleFile + ".resize")) {
      int width = 0, height = 0;
      std::ifstream(g_handleFile + ".resize") >> width >> height;
      ::DeleteFileA((g_handleFile + ".resize").c_str());
      ::SetWindowPos(g_child, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ReportChildren();
    if (::GetTickCount() - g_started > kLifetimeMilliseconds) ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: preview_host HANDLE_FILE WIDTH HEIGHT\n");
    return 2;
  }
  g_handleFile = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  g_started = ::GetTickCount();

  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
  WNDCLASSA host{};
  host.lpfnWndProc = HostProc;
  host.hInstance = instance;
  host.hbrBackground = green;
  host.lpszClassName = "PelmoraTestHost";
  WNDCLASSA monitor{};
  monitor.lpfnWndProc = ::DefWindowProcA;
  monitor.hInstance = instance;
  monitor.hbrBackground = green;
  monitor.lpszClassName = "PelmoraTestMonitor";
  if (!::RegisterClassA(&host) || !::RegisterClassA(&monitor)) return 1;

  HWND top = ::CreateWindowExA(0, host.lpszClassName, "Preview host", WS_POPUP | WS_VISIBLE, 0, 0,
                               width + 2 * kMargin, height + 2 * kMargin, nullptr, nullptr, instance, nullptr);
  g_child = ::CreateWindowExA(0, monitor.lpszClassName, "", WS_CHILD | WS_VISIBLE, kMargin, kMargin, width, height,
                              top, nullptr, instance, nullptr);
  if (top == nullptr || g_child == nullptr) return 1;
  ::UpdateWindow(top);
  ::SetTimer(top, kPollTimer, 50, nullptr);

  WriteWhole(g_handleFile, std::to_string(reinterpret_cast<uintptr_t>(g_child)) + "\n");

  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
  return 0;
}
