// Loading a settings file of 16 MB of newlines (a settings line at its end,
// within the 16 MB the reader reads):
// the time it takes and the heap it holds at its peak, in MB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "settings/settings.h"

namespace {

// Bytes held through operator new, and their highest total since the last reset. Memory taken
// directly with malloc is not counted. Atomic, since any thread may allocate.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

// Adds a block and raises the peak if needed. A failed exchange reloads peak, so the loop ends
// once another thread has stored a higher one.
void Note(void* memory) {
  const size_t now = liveBytes += malloc_usable_size(memory);
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// Replaces the global operator for the whole program. A request for 0 bytes still has to return a
// distinct block, so it asks for 1.
void* operator new(size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  Note(memory);
  return memory;
}
// The size must be read before free, while the block still exists; it is the same measure Note
// added, so the count balances.
void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  liveBytes -= malloc_usable_size(memory);
  std::free(memory);
}
void operator delete(void* memory, size_t) noexcept { operator delete(memory); }

namespace {

const std::string& NewlineFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "pelmora-bench-newlines.ini").string();
    // 16,777,152 newlines and 23 bytes of settings make 16,777,175, just under 16 MB (16,777,216).
    std::ofstream(file, std::ios::binary) << std::string(16 * 1024 * 1024 - 64, '\n') << "[Section]\r\nBGM\x8B\xE6\x95\xAA= 1\r\n";
    return file;
  }();
  return path;
}

void LoadSixteenMegabytesOfNewlines(benchmark::State& state) {
  const std::string& file = NewlineFile();
  double peakMb = 0;
  for (auto _ : state) {
    const size_t before = liveBytes;
    // The peak restarts from what is already held, so only this load's own growth counts.
    peakBytes = before;
    settings::Settings loaded;
    settings::LoadSettings(loaded, file);
    benchmark::DoNotOptimize(loaded.BgmKind);
    peakMb = std::max(peakMb, static_cast<double>(peakBytes - before) / (1024.0 * 1024.0));
    // Guards the figures: a load that stopped before the last line would look cheap.
    if (loaded.BgmKind != 1) state.SkipWithError("the key after the newlines was not read");
  }
  state.counters["peak_heap_MB"] = peakMb;
}
BENCHMARK(LoadSixteenMegabytesOfNewlines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
