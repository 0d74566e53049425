// The GDI presenter: the frame lives in a DIB section (32 bits a pixel,
// rows top-down, 0x00RRGGBB: the composer's own layout), and each changed
// rectangle is copied onto the window with BitBlt. GDI has copied the pixels
// when BitBlt returns (GdiFlush makes sure), so the buffer may be drawn into
// again at once; where the desktop composes the screen (DWM), waiting for
// the frame to be shown is waiting for the next composition (DwmFlush),
// which paces the show to the display.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "toolkit/frame_presenter_win32.h"

namespace toolkit {
namespace {

// dwmapi exists from Vista on; it is loaded when there, so that the program
// starts without it.
class DesktopComposition {
 public:
  DesktopComposition() {
    if (HMODULE module = ::LoadLibraryW(L"dwmapi.dll")) {
      enabled_ = reinterpret_cast<IsEnabled>(reinterpret_cast<void*>(::GetProcAddress(module, "DwmIsCompositionEnabled")));
      flush_ = reinterpret_cast<Flush>(reinterpret_cast<void*>(::GetProcAddress(module, "DwmFlush")));
    }
  }
  bool On() const {
    BOOL on = FALSE;
    return enabled_ != nullptr && flush_ != nullptr && SUCCEEDED(enabled_(&on)) && on;
  }
  void WaitForComposition() const {
    if (flush_ != nullptr) flush_();
  }

 private:
  using IsEnabled = HRESULT(WINAPI*)(BOOL*);
  using Flush = HRESULT(WINAPI*)();
  IsEnabled enabled_ = nullptr;
  Flush flush_ = nullptr;
};

class GdiFramePresenter final : public FramePresenter {
 public:
  explicit GdiFramePresenter(HWND window) : window_(window), memory_(::CreateCompatibleDC(nullptr)) {}
  ~GdiFramePresenter() override {
    Release();
    if (memory_ != nullptr) ::DeleteDC(memory_);
  }

  PixelFrame Frame() override { return {bits_, width_, height_, width_}; }

  bool Resize(int width, int height) override {
    Release();
    if (memory_ == nullptr || width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down, as the composer draws them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) return false;
    previous_ = ::SelectObject(memory_, bitmap_);
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width;
    height_ = height;
    std::memset(bits_, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
  }

  bool Present(const std::vector<PixelRect>& changed) override {
    if (bits_ == nullptr) return false;
    HDC dc = ::GetDC(window_);
    if (dc == nullptr) return false;
    bool ok = true;
    for (const PixelRect& rect : changed) {
      const int x = std::max(0, rect.x), y = std::max(0, rect.y);
      const int right = std::min(width_, rect.x + rect.width), bottom = std::min(height_, rect.y + rect.height);
      if (right <= x || bottom <= y) continue;
      ok = ::BitBlt(dc, x, y, right - x, bottom - y, memory_, x, y, SRCCOPY) != 0 && ok;
    }
    ::GdiFlush();
    ::ReleaseDC(window_, dc);
    pending_ = true;
    return ok;
  }

  bool WaitUntilShown(std::chrono::milliseconds) override {
    // GDI has taken the pixels already; with composition, the frame is on
    // the screen after the next composition pass.
    if (pending_ && composition_.On()) composition_.WaitForComposition();
    pending_ = false;
    return true;
  }

 private:
  void Release() {
    if (bitmap_ != nullptr) {
      ::SelectObject(memory_, previous_);
      ::DeleteObject(bitmap_);
    }
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
  }

  HWND window_;
  HDC memory_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool pending_ = false;
  DesktopComposition composition_;
};

}  // namespace

std::unique_ptr<FramePresenter> CreateGdiFramePresenter(HWND window) {
  if (window == nullptr || !::IsWindow(window)) return nullptr;
  return std::make_unique<GdiFramePresenter>(window);
}

bool DesktopCompositionOn() {
  static const DesktopComposition composition;
  return composition.On();
}

}  // namespace toolkit
