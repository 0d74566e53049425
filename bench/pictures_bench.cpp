// How long the show waits for a 12-megapixel photo (4000 x 3000) scaled to
// 960 x 720, the picture height of a 1080-line screen: decoded whole and then
// shrunk, against decoded at a quarter size by libjpeg-turbo and then
// shrunk the rest of the way. Prints the medians and their ratio. Also the
// cost of drawing a metafile in a child process.
//
//   pictures_bench [--benchmark_repetitions=N] [other Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "imaging/jpeg_decoder.h"
#include "imaging/picture.h"
#include "imaging/testing/picture_writers.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr double kTargetHeight = 720;  // two thirds of 1080

// Detail at every scale, like a photo, so the entropy decoder has real work.
const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    imaging::Pixels pixels{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const double wave = std::sin(x * 0.004 + std::sin(y * 0.003) * 3) + std::sin(y * 0.02 + x * 0.001);
        uint8_t* p = &pixels.rgba[(size_t(y) * kWidth + x) * 4];
        const int grain = int(noise >> 27) - 16;
        p[0] = uint8_t(std::clamp(128 + wave * 50 + grain, 0.0, 255.0));
        p[1] = uint8_t(std::clamp(110 + wave * 30 + ((x / 40 + y / 40) % 2) * 40 + grain, 0.0, 255.0));
        p[2] = uint8_t(std::clamp(90 - wave * 40 + grain, 0.0, 255.0));
        p[3] = 255;
      }
    return imaging::testing::EncodeJpeg(pixels, {.quality = 90});
  }();
  return jpeg;
}

void DecodeAndShrink(benchmark::State& state, int denominator) {
  const auto& jpeg = PhotoJpeg();
  for (auto _ : state) {
    auto decoded = imaging::DecodeJpeg(jpeg.data(), jpeg.size(), denominator);
    if (!decoded) {
      state.SkipWithError("decode failed");
      return;
    }
    auto shown = imaging::ResizePixels(*decoded, 960, int(kTargetHeight));
    benchmark::DoNotOptimize(shown.rgba.data());
  }
}

void WholeThenShrunk(benchmark::State& state) { DecodeAndShrink(state, 1); }
void QuarterThenShrunk(benchmark::State& state) { DecodeAndShrink(state, 4); }

// The path the show takes: file to shown pixels, the reduction chosen for it.
void LoadScaledPictureFromFile(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "pelmora-bench-photo.jpg").string();
  imaging::testing::WriteBytes(path, PhotoJpeg());
  for (auto _ : state) {
    auto picture = imaging::LoadScaledPicture(path, kTargetHeight);
    benchmark::DoNotOptimize(picture);
  }
  std::filesystem::remove(path);
}

// A metafile drawn at 1280 x 720 in a child process (this benchmark program,
// started again): what the crash safety costs per picture.
void MetafileInChild(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "pelmora-bench-drawing.wmf").string();
  imaging::testing::WmfDrawing drawing(1600, 900);
  for (int i = 0; i < 200; ++i)
    drawing.Ellipse(i * 8, (i * 37) % 800, i * 8 + 120, (i * 37) % 800 + 90, uint32_t(i * 0x010305));
  drawing.Write(path);
  for (auto _ : state) {
    auto picture = imaging::LoadScaledPicture(path, kTargetHeight);
    if (!picture) {
      state.SkipWithError("metafile not decoded");
      break;
    }
    benchmark::DoNotOptimize(picture);
  }
  std::filesystem::remove(path);
}

BENCHMARK(WholeThenShrunk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuarterThenShrunk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadScaledPictureFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MetafileInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Notes each benchmark's median (or its single run) for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.function_name)))
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PhotoJpeg();  // made before timing starts
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto whole = reporter.medians.find("WholeThenShrunk"), quarter = reporter.medians.find("QuarterThenShrunk");
  if (whole != reporter.medians.end() && quarter != reporter.medians.end() && quarter->second > 0)
    std::printf("\n4000x3000 JPEG to 960x720: whole %.1f ms, quarter size %.1f ms, %.1f times faster\n", whole->second,
                quarter->second, whole->second / quarter->second);
  benchmark::Shutdown();
  return 0;
}
