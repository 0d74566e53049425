// How the Windows show should put its frames on the screen, measured: the
// shared composer into a DIB section with BitBlt of the changed rectangles,
// against the old way of the show's first version, one StretchBlt per
// mirror line from the upside-down copy in a memory DC (and the picture with
// one more). Each frame is timed from its start until GDI has flushed it.
//
//   gdi_present_bench.exe [FRAMES]      (run under Wine or on Windows)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "saver/frame_composer.h"
#include "saver/geometry.h"
#include "saver/memory_image.h"
#include "toolkit/frame_presenter_win32.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Takes the vector by value, so sorting leaves the caller's timings in frame order. With an even
// count it picks the upper of the two middle values: 300 frames give index 150, the 151st
// smallest. An empty vector gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from the performance counter; only differences between two calls mean anything. The
// frequency is fetched on the first call and kept. Working in double keeps the fraction: at
// 10,000,000 ticks a second, 25,000 ticks come out as 2.5 ms.
double Now() {
  static LARGE_INTEGER frequency{};
  if (frequency.QuadPart == 0) ::QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

saver::Pixels StripedPicture(int width, int height) {
  saver::Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels.rgba[(size_t(y) * width + x) * 4];
      // The casts keep the low eight bits, so the colours wrap into stripes: row 37 gives 259,
      // stored as 3.
      p[0] = uint8_t(y * 7);
      p[1] = uint8_t(x * 3);
      p[2] = uint8_t(128 + (y / 40) * 20);
      p[3] = 255;
    }
  }
  return pixels;
}

// A DC holding `rows` (0x00RRGGBB, top-down) as a bitmap.
HDC MemoryDc(const uint32_t* rows, int width, int height, HBITMAP& bitmap) {
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so the first row of `rows` is also row 0 for
  // the blits.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  // The caller owns both the DC and the bitmap, and has to delete the DC first, because a bitmap
  // cannot be deleted while it is selected into one.
  bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::SelectObject(dc, bitmap);
  // One copy is enough because 32-bit rows carry no padding.
  std::copy(rows, rows + size_t(width) * height, static_cast<uint32_t*>(bits));
  return dc;
}

}  // namespace

int main(int argc, char** argv) {
  // At least 10 frames are run; an argument that is not a number reads as 0 and so becomes 10 too.
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"PelmoraBench";
  ::RegisterClassW(&windowClass);
  // A popup window has no border or caption, so its client area is the full 1024 x 768 that both
  // passes draw to.
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;

  const saver::MotionSettings motion{10, 50, 200};
  // Each pass copies this state, so both begin with the same picture position and the same motion.
  saver::ShowState start = saver::StartShow(kWidth, kHeight, motion, saver::SlideDirection::kRightwards);
  const double height = saver::TargetHeight(kHeight);
  const int pictureWidth = int(height * 2 / 3);
  const saver::Pixels picture = StripedPicture(pictureWidth, int(height));
  saver::PlaceNewPicture(start, pictureWidth, height);
  // Built once, before any timing, and shared by both passes.
  const saver::MemoryImage mirror = saver::MakeMirrorImage(picture);

  // The composer and the GDI presenter of the show.
  std::vector<double> composed;
  {
    // The inner block destroys the presenter before the second pass draws to the same window
    // through its own DC.
    auto presenter = toolkit::CreateGdiFramePresenter(window);
    presenter->Resize(kWidth, kHeight);
    saver::FrameComposer composer;
    saver::ShowState state = start;
    for (int i = 0; i < frames; ++i) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
      // The clock starts after the waiting messages are handled, and the state is stepped after it
      // stops, so neither counts towards the frame.
      const double began = Now();
      presenter->Present(composer.Compose(presenter->Frame(), state, &mirror, motion.waveSize));
      composed.push_back(Now() - began);
      saver::StepFrame(state, motion);
    }
  }

  // One StretchBlt per mirror line (and one for the picture) onto the
  // window, the trail of the last frame cleared first.
  std::vector<double> perLine;
  {
    std::vector<uint32_t> pictureRows(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < pictureRows.size(); ++i) {
      const uint8_t* p = &picture.rgba[i * 4];
      // Repacks RGBA bytes into the layout MemoryDc expects and drops alpha: the pixel at x = 1, y
      // = 1 holds 7, 3, 128 and becomes 0x00070380.
      pictureRows[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    std::vector<uint32_t> mirrorRows;
    // Joins the mirror's rows into one gapless block, since MemoryDc copies width * height pixels
    // in a single run.
    for (int y = 0; y < mirror.Height(); ++y) mirrorRows.insert(mirrorRows.end(), mirror.Row(y), mirror.Row(y) + mirror.Width());
    HBITMAP pictureBitmap = nullptr, mirrorBitmap = nullptr;
    HDC pictureDc = MemoryDc(pictureRows.data(), picture.width, picture.height, pictureBitmap);
    HDC mirrorDc = MemoryDc(mirrorRows.data(), mirror.Width(), mirror.Height(), mirrorBitmap);
    HDC dc = ::GetDC(window);
    // The first pass leaves its last frame in the window, so everything is blackened once before
    // this pass begins.
    const RECT whole{0, 0, kWidth, kHeight};
    ::FillRect(dc, &whole, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    saver::ShowState state = start;
    // Lives outside the loop so that its storage can be reused from frame to frame.
    std::vector<saver::MirrorLine> lines;
    for (int i = 0; i < frames; ++i) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
      const double began = Now();
      const RECT below{0, int(state.top + state.height), kWidth, kHeight};
      ::FillRect(dc, &below, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::StretchBlt(dc, int(state.left), int(state.top), int(state.width), int(state.height), pictureDc, 0, 0,
                   picture.width, picture.height, SRCCOPY);
      saver::MirrorLinesInto(lines, state.left, state.top, state.height, mirror.Height(), state.mirrorSlant,
                             state.phase, motion.waveSize);
      // Source and target are both one row high and equally wide, so nothing is scaled; each call
      // only moves row `sourceRow` to its place on the window.
      for (const saver::MirrorLine& line : lines) {
        ::StretchBlt(dc, line.PixelX(), line.PixelY(), mirror.Width(), 1, mirrorDc, 0, line.sourceRow, mirror.Width(),
                     1, SRCCOPY);
      }
      ::GdiFlush();
      // GDI may batch calls, so the time is read only after the flush; otherwise part of the
      // drawing would fall outside the frame that asked for it.
      perLine.push_back(Now() - began);
      saver::StepFrame(state, motion);
    }
    ::ReleaseDC(window, dc);
    ::DeleteDC(pictureDc);
    ::DeleteDC(mirrorDc);
    ::DeleteObject(pictureBitmap);
    ::DeleteObject(mirrorBitmap);
  }

  std::printf("%d frames of %dx%d, picture %dx%d, %d mirror lines\n", frames, kWidth, kHeight, picture.width,
              picture.height, mirror.Height() / 2);
  std::printf("composer + BitBlt of changed rectangles: median %.2f ms a frame\n", Median(composed));
  std::printf("StretchBlt per mirror line:              median %.2f ms a frame\n", Median(perLine));
  // Above 1 the composer is the faster: medians of 6 ms and 2 ms print 3.00. The floor of 1e-6
  // prevents a division by zero.
  std::printf("ratio (per line / composer): %.2f\n", Median(perLine) / std::max(1e-6, Median(composed)));
  return 0;
}
