// Peak memory and time of decoding camera-sized pictures to the show's
// picture height, through the real LoadPicture, one after another as the
// show's prefetcher does. The same program on both builds (under Wine for
// Windows), so that their peaks compare:
//
//   picture_memory_bench HEIGHT FILE...
//
// prints each decode's time and, at the end, the process's peak memory
// (VmHWM on Linux; the peak working set on Windows, which Wine reads from
// the same VmHWM).
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "imaging/picture.h"

namespace {

double PeakMegabytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return double(counters.PeakWorkingSetSize) / 1e6;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1e3;
  return -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture_memory_bench HEIGHT FILE...\n");
    return 2;
  }
  const double height = std::atof(argv[1]);
  std::printf("peak before decoding: %.1f MB\n", PeakMegabytes());
  for (int i = 2; i < argc; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = imaging::LoadPicture(argv[i], imaging::Fit::ToHeight(height));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
      std::printf("%s: %s\n", argv[i], imaging::Describe(loaded.failure));
      return 1;
    }
    std::printf("%s: %d x %d from %d x %d in %.0f ms\n", argv[i], loaded->pixels.width, loaded->pixels.height,
                loaded->naturalWidth, loaded->naturalHeight, ms);
  }
  std::printf("peak: %.1f MB\n", PeakMegabytes());
  return 0;
}
