// One 1920 x 1080 frame presented whole and waited for, on Xvfb screens of
// 24, 16 and 30 bits: what the conversion into a screen's own pixel layout
// costs beside the 24-bit screen, which takes the frame as it is.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPELMORA_BENCH=ON -DPELMORA_TESTS=OFF
//   cmake --build build-bench --target presenter_depth_bench
//   taskset -c 0-3 build-bench/bench/presenter_depth_bench --benchmark_repetitions=3
//
// Measured 2026-12-20 on the shared development machine (medians, real time
// and the benchmark's processor time per frame): 24 bits 3.1 ms (0.2 ms),
// the same as before screens of other depths were drawn on; 16 bits 8.2 ms
// (3.8 ms); 30 bits 7.5 ms (2.9 ms). The show sends only the rectangles
// that changed, a fraction of the frame.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "toolkit/frame_presenter.h"
#include "toolkit/testing/x_session.h"

namespace {

void PresentWholeFrame(benchmark::State& state) {
  const int depth = int(state.range(0));
  toolkit::testing::XvfbServer server(1920, 1080, {"-screen", "0", "1920x1080x" + std::to_string(depth)});
  Display* display = XOpenDisplay(server.Display().c_str());
  if (display == nullptr) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1920, 1080, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  auto presenter = toolkit::CreateX11FramePresenter(window);
  if (presenter == nullptr || !presenter->Resize(1920, 1080)) {
    state.SkipWithError("no presenter");
    XCloseDisplay(display);
    return;
  }
  const toolkit::PixelFrame frame = presenter->Frame();
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) frame.Row(y)[x] = uint32_t(x * 7 + y * 13) * 0x010101u;
  }
  const std::vector<toolkit::PixelRect> whole = {{0, 0, 1920, 1080}};
  for (auto _ : state) {
    presenter->Present(whole);
    presenter->WaitUntilShown(std::chrono::seconds(2));
  }
  presenter.reset();
  XCloseDisplay(display);
}
BENCHMARK(PresentWholeFrame)->Arg(24)->Arg(16)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
