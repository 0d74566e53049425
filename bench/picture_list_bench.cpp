// Building the picture list of a folder of 32767 pictures, and sorting it,
// against the pairwise exchange sort the list once used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "pictures/picture_list.h"

namespace {

// The largest folder the list once held.
constexpr int kFolderPictures = 32767;

// Made once per process on first use. The folder stays in the temporary directory, so a later run
// that finds 32767 entries there skips writing them again.
const std::string& PictureFolder() {
  static const std::string folder = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "pelmora-bench-32767").string();
    std::filesystem::create_directories(path);
    // An incomplete folder is simply written over: the fixed seed gives the same names in the same
    // order, so files left from a run cut short are replaced, not doubled. The index at the end of
    // each name keeps names apart when the random number repeats.
    if (std::distance(std::filesystem::directory_iterator(path), {}) != kFolderPictures) {
      std::mt19937 random(7);
      for (int i = 0; i < kFolderPictures; ++i) {
        // Names in no particular order, as cameras and downloads leave them.
        std::ofstream(path + "/IMG_" + std::to_string(random() % 1000000) + "_" + std::to_string(i) + ".jpg") << 'x';
      }
    }
    return path;
  }();
  return folder;
}

constexpr pictures::KindSwitches kAllKinds = {1, 1, 1, 1, 1};

void BuildWholeList(benchmark::State& state) {
  pictures::PictureList list;
  for (auto _ : state) {
    pictures::BuildPictureList(list, PictureFolder(), kAllKinds, toolkit::RealFileSystem());
    benchmark::DoNotOptimize(list.PictureCount);
  }
  state.counters["pictures"] = list.PictureCount;
}
BENCHMARK(BuildWholeList)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The paths in an order that is scrambled but repeatable, by the fixed seed, so both sorts below
// start from the same input. Pictures sit in slots 1 to PictureCount; slot 0 is not a picture,
// hence the + 1 at both ends.
std::vector<std::string> ShuffledPaths() {
  pictures::PictureList list;
  pictures::BuildPictureList(list, PictureFolder(), kAllKinds, toolkit::RealFileSystem());
  std::vector<std::string> paths(list.PictureFiles.begin() + 1, list.PictureFiles.begin() + 1 + list.PictureCount);
  std::shuffle(paths.begin(), paths.end(), std::mt19937(3));
  return paths;
}

void SortOnly(benchmark::State& state) {
  const auto shuffled = ShuffledPaths();
  for (auto _ : state) {
    // A new list each time, or every sort after the first would get sorted input. It comes with
    // slot 0 in place, so the pushed paths land from slot 1 on. Filling it is part of the measured
    // time.
    pictures::PictureList list;
    for (const auto& path : shuffled) list.PictureFiles.push_back(path);
    list.PictureCount = static_cast<int32_t>(shuffled.size());
    pictures::SortPictureList(list);
    benchmark::DoNotOptimize(list.PictureFiles.size());
  }
}
BENCHMARK(SortOnly)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The exchange sort: every pair compared once, n(n-1)/2 comparisons.
void ExchangeSort(benchmark::State& state) {
  const auto shuffled = ShuffledPaths();
  for (auto _ : state) {
    auto work = shuffled;
    for (size_t i = 0; i < work.size(); ++i) {
      for (size_t j = i + 1; j < work.size(); ++j) {
        // After the inner loop work[i] holds the smallest of what was left, so the front part is
        // final. Equal paths are swapped too, which changes nothing in the result.
        if (!pictures::Utf16Less(work[i], work[j])) std::swap(work[i], work[j]);
      }
    }
    benchmark::DoNotOptimize(work.data());
  }
}
// A single pass: 32767 paths take 32767 * 32766 / 2 = 536,821,761 comparisons.
BENCHMARK(ExchangeSort)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
