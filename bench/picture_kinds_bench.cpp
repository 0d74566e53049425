// The kinds read through their libraries, at the show's size.
//
// 1. Decode time per kind: LoadPicture of a photo-like file to the picture
//    height of a 1920 x 1080 screen (720), against the library's own
//    command-line tool on the same file, in the same run, in turns: dwebp
//    (scaling to the same size), heif-convert (to Y4M, its cheapest
//    output), tiffcp (uncompressed copy: every strip decoded), ImageMagick's
//    convert for PNG (resized to the same height). Medians; ratio ours /
//    tool.
// 2. Peak memory per kind: one LoadPicture in a child process of its own,
//    its VmHWM.
// 3. The show's peak (VmHWM of pelmora /s on Xvfb) on a folder of three
//    photos of one kind, at 1920 x 1080 and 3840 x 2160.
//
// Usage: picture_kinds_bench [--rounds N] [--seconds S] [--files FOLDER]
//                            [--only NAME,NAME...] [--shows yes|no]
// Defaults: 5 rounds, 15 s a show, the files made once in
// /tmp/pelmora-kinds-bench (kept: HEIC and AVIF encoding takes minutes).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_figures.h"
#include "imaging/picture.h"
#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"
#include "settings/settings.h"
#include "toolkit/testing/x_session.h"

namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::Now;

constexpr double kShownHeight = 720;  // two thirds of 1080

// Detail at every scale, like a photo, so the entropy coders have real work.
imaging::Pixels Photo(int width, int height) {
  imaging::Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double wave = std::sin(x * 0.004 + std::sin(y * 0.003) * 3) + std::sin(y * 0.02 + x * 0.001);
      uint8_t* p = &pixels.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const int grain = int(noise >> 28) - 8;
      p[0] = uint8_t(std::clamp(128 + wave * 50 + grain, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(110 + wave * 30 + ((x / 40 + y / 40) % 2) * 40 + grain, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(90 - wave * 40 + grain, 0.0, 255.0));
      p[3] = 255;
    }
  return pixels;
}

struct Kind {
  std::string name;  // file name stem, also what is printed
  std::string extension;
  int width, height;
  std::function<std::vector<uint8_t>(const imaging::Pixels&)> encode;
  // The tool's command for input and output paths.
  std::function<std::vector<std::string>(const std::string&, const std::string&)> tool;
  std::string toolOutput;  // extension of the tool's output
};

std::vector<Kind> Kinds() {
  const auto png = [](const imaging::Pixels& p) {
    imaging::testing::PngOptions options;
    options.alpha = false;
    return imaging::testing::EncodePng(p, options);
  };
  const auto webp = [](const imaging::Pixels& p) {
    imaging::testing::WebpOptions options;
    options.lossless = false;
    return imaging::testing::EncodeWebp(p, options);
  };
  const auto heic = [](const imaging::Pixels& p) { return imaging::testing::EncodeHeif(p); };
  const auto avif = [](const imaging::Pixels& p) {
    imaging::testing::HeifOptions options;
    options.avif = true;
    return imaging::testing::EncodeHeif(p, options);
  };
  const auto tiff = [](const imaging::Pixels& p) { return imaging::testing::EncodeTiff(p); };
  const auto deflateTiff = [](const imaging::Pixels& p) {
    imaging::testing::TiffOptions options;
    options.deflate = true;
    return imaging::testing::EncodeTiff(p, options);
  };
  const auto convert = [](const std::string& in, const std::string& out) {
    return std::vector<std::string>{"/usr/bin/convert", in, "-resize", "x720", out};
  };
  const auto dwebp = [](int width, int height) {
    const int shownWidth = int(std::lround(width * kShownHeight / height));
    return [shownWidth](const std::string& in, const std::string& out) {
      return std::vector<std::string>{"dwebp", "-quiet", in, "-scale", std::to_string(shownWidth), "720",
                                      "-ppm", "-o", out};
    };
  };
  const auto heifConvert = [](const std::string& in, const std::string& out) {
    return std::vector<std::string>{"heif-convert", "--quiet", in, out};
  };
  const auto tiffcp = [](const std::string& in, const std::string& out) {
    return std::vector<std::string>{"tiffcp", "-c", "none", in, out};
  };
  return {
      {"png-12mp", "png", 4000, 3000, png, convert, "ppm"},
      {"png-48mp", "png", 8000, 6000, png, convert, "ppm"},
      {"webp-12mp", "webp", 4000, 3000, webp, dwebp(4000, 3000), "ppm"},
      {"webp-48mp", "webp", 8000, 6000, webp, dwebp(8000, 6000), "ppm"},
      {"heic-12mp", "heic", 4000, 3000, heic, heifConvert, "y4m"},
      {"heic-48mp", "heic", 8000, 6000, heic, heifConvert, "y4m"},
      {"avif-12mp", "avif", 4000, 3000, avif, heifConvert, "y4m"},
      {"tiff-12mp", "tif", 4000, 3000, tiff, tiffcp, "tif"},
      {"tiff-48mp", "tif", 8000, 6000, tiff, tiffcp, "tif"},
      {"tiff-zip-12mp", "tif", 4000, 3000, deflateTiff, tiffcp, "tif"},
      {"tiff-zip-48mp", "tif", 8000, 6000, deflateTiff, tiffcp, "tif"},
  };
}

std::string FileOf(const std::string& folder, const Kind& kind) { return folder + "/" + kind.name + "." + kind.extension; }

// Writes what is missing, in a child each, so that no photo's pixels count
// in this process.
bool MakeFiles(const std::string& folder, const std::vector<Kind>& kinds) {
  fs::create_directories(folder);
  for (const Kind& kind : kinds) {
    const std::string path = FileOf(folder, kind);
    if (fs::exists(path)) continue;
    std::printf("writing %s ...\n", path.c_str());
    const pid_t child = fork();
    if (child == 0) {
      const auto bytes = kind.encode(Photo(kind.width, kind.height));
      _exit(!bytes.empty() && imaging::testing::WriteBytes(path + ".part", bytes) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "picture_kinds_bench: could not write %s\n", path.c_str());
      return false;
    }
    fs::rename(path + ".part", path);
  }
  return true;
}

double PeakMegabytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}
double OwnPeakMegabytes() { return PeakMegabytesOf(getpid()); }

// Seconds of one run of a command, to its end; negative when it failed.
double TimeCommand(const std::vector<std::string>& command) {
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double took = Now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

// One LoadPicture in a child: its time and the child's peak, through a pipe.
struct LoadFigures {
  double seconds = -1;
  double peakMegabytes = -1;
  double baseMegabytes = -1;
};
LoadFigures LoadInChild(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    LoadFigures figures;
    figures.baseMegabytes = OwnPeakMegabytes();
    const double start = Now();
    const auto loaded = imaging::LoadPicture(path, imaging::Fit::ToHeight(kShownHeight));
    figures.seconds = loaded ? Now() - start : -1;
    figures.peakMegabytes = OwnPeakMegabytes();
    (void)!write(pipeEnds[1], &figures, sizeof figures);
    _exit(0);
  }
  close(pipeEnds[1]);
  LoadFigures figures;
  if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

void WriteSettingsFile(const std::string& file, const std::string& pictures) {
  const std::map<std::string, std::string> values = {
      {"画像ﾁｪﾝｼﾞ", "0"}, {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "100"}, {"波のｻｲｽﾞ", "20"},
      {"波のｽﾋﾟｰﾄﾞ", "100"}, {"画像種類_0", "0"}, {"画像種類_1", "0"}, {"画像種類_2", "1"},
      {"画像種類_3", "0"}, {"画像種類_4", "1"}, {"画像のﾌｫﾙﾀﾞ", pictures}, {"BGM区分", "0"}};
  for (const auto& [key, value] : values) settings::WriteIniValue(settings::kSection, key, value, file);
}

// The show's peak on three copies of one file. They are named .jpg as well
// as with their own extension, so that the JPEG kind's patterns list them
// whatever the build's patterns for the other kinds are: the loader tells
// the kind by the first bytes.
double ShowPeak(const std::string& root, const std::string& file, int width, int height, double seconds) {
  const std::string pictures = root + "/show-pictures";
  fs::remove_all(pictures);
  fs::create_directories(pictures);
  for (int i = 0; i < 3; ++i) fs::create_symlink(file, pictures + "/photo" + std::to_string(i) + ".jpg");
  WriteSettingsFile(root + "/" + settings::kFileName, pictures);
  toolkit::testing::XvfbServer xvfb(width, height, {"-br"});
  if (!xvfb.Running()) return -1;
  toolkit::testing::ChildProcess show({root + "/pelmora", "/s"}, {{"SDL_AUDIODRIVER", "dummy"}});
  const double until = Now() + seconds;
  double peak = -1;
  while (Now() < until && !show.Exited()) {
    peak = std::max(peak, PeakMegabytesOf(show.Pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    show.WaitForExit(std::chrono::milliseconds(0));
  }
  peak = std::max(peak, PeakMegabytesOf(show.Pid()));
  show.Signal(SIGTERM);
  show.WaitForExit(std::chrono::seconds(5));
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 5;
  double seconds = 15;
  std::string folder = "/tmp/pelmora-kinds-bench";
  std::string only;
  bool runShows = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (name == "--seconds") seconds = std::atof(argv[i + 1]);
    if (name == "--files") folder = argv[i + 1];
    if (name == "--only") only = "," + std::string(argv[i + 1]) + ",";
    if (name == "--shows") runShows = std::string(argv[i + 1]) != "no";
  }
  std::vector<Kind> kinds = Kinds();
  const std::vector<Kind> all = kinds;
  if (!only.empty())
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const Kind& k) { return only.find("," + k.name + ",") == std::string::npos; }),
                kinds.end());
  if (!MakeFiles(folder, kinds)) return 1;

  std::printf("\nDecoding to the picture height of a 1920 x 1080 screen (720), %d rounds in turns; medians.\n",
              rounds);
  std::printf("  %-13s %9s %12s %12s %7s %11s\n", "file", "MB", "pelmora ms", "tool ms", "ratio", "peak MB");
  for (const Kind& kind : kinds) {
    const std::string path = FileOf(folder, kind);
    const std::string out = folder + "/tool-output." + kind.toolOutput;
    std::vector<double> ours, theirs, peaks;
    double base = 0;
    for (int round = 0; round < rounds; ++round) {
      const LoadFigures load = LoadInChild(path);
      ours.push_back(load.seconds);
      peaks.push_back(load.peakMegabytes);
      base = load.baseMegabytes;
      theirs.push_back(TimeCommand(kind.tool(path, out)));
    }
    fs::remove(out);
    const double ourMs = 1e3 * Median(ours), theirMs = 1e3 * Median(theirs);
    std::printf("  %-13s %9.1f %12.1f %12.1f %7.2f %11.1f  (before the load %.1f MB; tool: %s)\n", kind.name.c_str(),
                double(fs::file_size(path)) / 1e6, ourMs, theirMs, ourMs / theirMs, Median(peaks), base,
                kind.tool(path, out)[0].c_str());
  }

  if (!runShows) return 0;
  if (!MakeFiles(folder, all)) return 1;
  char pattern[] = "/tmp/pelmora-kinds-show-XXXXXX";
  const std::string root = mkdtemp(pattern);
  fs::copy_file(PELMORA_BINARY, root + "/pelmora");
  // Three 24-megapixel JPEGs, as the show's own benchmark uses.
  const std::string jpeg = folder + "/jpeg-24mp.jpg";
  if (!fs::exists(jpeg)) {
    const pid_t child = fork();
    if (child == 0) _exit(imaging::testing::WriteJpeg(jpeg, Photo(6000, 4000), {.quality = 90}) ? 0 : 1);
    waitpid(child, nullptr, 0);
  }
  std::printf("\nThe show's peak (VmHWM of pelmora /s) on three photos of one kind, %.0f s each:\n", seconds);
  const std::vector<std::pair<std::string, std::string>> shows = {
      {"jpeg-24mp", jpeg},
      {"png-12mp", FileOf(folder, all[0])},   {"png-48mp", FileOf(folder, all[1])},
      {"webp-48mp", FileOf(folder, all[3])},  {"heic-12mp", FileOf(folder, all[4])},
      {"heic-48mp", FileOf(folder, all[5])},  {"tiff-48mp", FileOf(folder, all[8])},
  };
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1920, 1080}, {3840, 2160}}) {
    for (const auto& [name, file] : shows)
      std::printf("  %4d x %4d  %-10s %7.1f MB\n", width, height, name.c_str(),
                  ShowPeak(root, file, width, height, seconds));
  }
  fs::remove_all(root);
  return 0;
}
