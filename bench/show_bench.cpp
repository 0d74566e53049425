// What the show costs on a 1920 x 1080 screen with 4000 x 3000 JPEG photos,
// against XScreenSaver's glslideshow in the same X server for the same time.
//
//  1. In this process: the show runs with a probe on every frame, which
//     records the processor time of the whole process (decoding worker and
//     the software renderer's threads included) and the wall time between
//     frames; the picture changes are marked. Peak memory is the process's
//     high-water mark (the photos are written by a child beforehand, so their
//     encoding does not count).
//  2. As processes: the built pelmora and glslideshow each run alone for the
//     same time; their processor time and that of the X server are read from
//     /proc.
//
// Usage: show_bench [seconds per run, default 30]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "music/show_music.h"
#include "imaging/testing/picture_writers.h"
#include "saver/saver.h"
#include "settings/settings.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"
#include "toolkit/testing/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPhotos = 3;
// Four pixels a frame: a picture crosses the screen in 12 s, so that a run
// holds several changes. The cost of a frame does not depend on the speed.
constexpr int16_t kSlideSpeed = 40;

class SilentMusic final : public music::ShowMusic {
 public:
  void CdOpen() override {}
  void CdMonitor() override {}
  bool CdMonitorActive() const override { return false; }
  void CdPreviousTrack() override {}
  void CdNextTrack() override {}
  void CdClose() override {}
  void Mp3Start() override {}
  void Mp3Monitor() override {}
  void Mp3Close() override {}
  void WavStart() override {}
  void WavStop() override {}
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// utime + stime + cutime + cstime of a process, in seconds.
double CpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // fields[0] is the state (field 3); utime is field 14.
  if (fields.size() < 15) return 0.0;
  double ticks = 0;
  for (int field = 14; field <= 17; ++field) ticks += std::stod(fields[static_cast<size_t>(field - 3)]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t XvfbPid(const std::string& display) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.rfind("Xvfb", 0) != 0) continue;
    // Our own server: the one started by this process.
    std::ifstream status(entry.path() / "stat");
    std::string skip;
    pid_t parent = 0;
    status >> skip >> skip >> skip >> parent;
    if (parent == getpid()) return static_cast<pid_t>(std::stoi(name));
  }
  (void)display;
  return 0;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

void WritePhotos(const std::string& folder) {
  // In a child, so that the 48 MB of each photo's pixels do not count in
  // this process's peak memory.
  const pid_t child = fork();
  if (child == 0) {
    const std::vector<std::vector<uint32_t>> palettes = {
        {0x305070, 0x6090C0, 0xE0C080, 0x407030}, {0x802020, 0xE08040, 0xF0E0A0, 0x204060},
        {0x203020, 0x50A050, 0xD0F0A0, 0xF0A0C0}};
    for (int i = 0; i < kPhotos; ++i) {
      const auto pixels = imaging::testing::StripedPixels(4000, 3000, palettes[static_cast<size_t>(i)], 37);
      imaging::testing::WriteJpeg(folder + "/photo" + std::to_string(i) + ".jpg", pixels, {90, 0, false});
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void WriteSettingsFile(const std::string& file, const std::string& pictures) {
  const std::map<std::string, std::string> values = {
      {"画像ﾁｪﾝｼﾞ", "0"}, {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", std::to_string(kSlideSpeed)}, {"波のｻｲｽﾞ", "20"},
      {"波のｽﾋﾟｰﾄﾞ", "100"}, {"画像種類_0", "0"}, {"画像種類_1", "0"}, {"画像種類_2", "1"},
      {"画像種類_3", "0"}, {"画像のﾌｫﾙﾀﾞ", pictures}, {"BGM区分", "0"}};
  for (const auto& [key, value] : values) settings::WriteIniValue(settings::kSection, key, value, file);
}

struct FrameFigures {
  std::vector<double> cpuPerFrame;
  std::vector<double> wallPerFrame;
  std::vector<double> wallAtChange;
  double seconds = 0;
  double cpuSeconds = 0;
};

FrameFigures RunInProcess(const std::string& pictures, double seconds) {
  settings::Settings settings;
  settings.SlideSpeed = kSlideSpeed;
  settings.WaveSize = 20;
  settings.WaveSpeed = 100;
  settings.KindOn = {0, 0, 1, 0};
  settings.PictureFolder = pictures;
  pictures::PictureList list;
  for (int i = 0; i < kPhotos; ++i) list.PictureFiles.push_back(pictures + "/photo" + std::to_string(i) + ".jpg");
  list.PictureCount = kPhotos;
  std::vector<int16_t> order = {0, 1, 2, 3};
  SilentMusic music;
  toolkit::StandardRandom random;
  saver::ShowContext context{"", settings, list, order, toolkit::LinuxSystemServices(), saver::ShowPointer(),
                             music, random, 0};

  FrameFigures figures;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  double cpuBefore = cpuStart;
  bool stopping = false;
  context.frameObserver = [&](const saver::FrameReport& frame) {
    const double cpu = ProcessCpuSeconds();
    figures.cpuPerFrame.push_back(cpu - cpuBefore);
    cpuBefore = cpu;
    figures.wallPerFrame.push_back(frame.wallSeconds);
    if (frame.pictureChanged) figures.wallAtChange.push_back(frame.wallSeconds);
    if (!stopping && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) {
      stopping = true;
      raise(SIGTERM);
    }
  };
  saver::RunShow(context);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  // The first frames carry the window's set-up and the first decode.
  if (figures.cpuPerFrame.size() > 2) {
    figures.cpuPerFrame.erase(figures.cpuPerFrame.begin(), figures.cpuPerFrame.begin() + 2);
    figures.wallPerFrame.erase(figures.wallPerFrame.begin(), figures.wallPerFrame.begin() + 2);
  }
  return figures;
}

struct ProcessFigures {
  double cpuSeconds = 0;
  double serverCpuSeconds = 0;
  bool ran = false;
};

ProcessFigures RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          pid_t server, double seconds) {
  ProcessFigures figures;
  const double serverBefore = CpuSecondsOf(server);
  toolkit::testing::ChildProcess child(argv, env);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  figures.ran = !child.WaitForExit(0ms);
  figures.cpuSeconds = CpuSecondsOf(child.Pid());
  figures.serverCpuSeconds = CpuSecondsOf(server) - serverBefore;
  child.Signal(SIGTERM);
  if (!child.WaitForExit(2s)) child.Signal(SIGKILL);
  child.WaitForExit(2s);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  char pattern[] = "/tmp/pelmora-show-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string pictures = root + "/pictures";
  fs::create_directory(pictures);
  WritePhotos(pictures);

  toolkit::testing::XvfbServer xvfb(1920, 1080);
  const pid_t server = XvfbPid(xvfb.Display());
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  const FrameFigures frames = RunInProcess(pictures, seconds);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("The show in this process, %.0f s on 1920 x 1080, 4000 x 3000 JPEGs, %zu frames:\n", frames.seconds,
              frames.wallPerFrame.size() + 2);
  std::printf("  frames per second           %.1f\n", static_cast<double>(frames.wallPerFrame.size() + 2) / frames.seconds);
  std::printf("  processor time per frame    median %.2f ms, 99th percentile %.2f ms\n",
              1e3 * Percentile(frames.cpuPerFrame, 0.5), 1e3 * Percentile(frames.cpuPerFrame, 0.99));
  std::printf("  wall time per frame         median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
              1e3 * Percentile(frames.wallPerFrame, 0.5), 1e3 * Percentile(frames.wallPerFrame, 0.99),
              1e3 * Percentile(frames.wallPerFrame, 1.0));
  std::printf("  frame after a picture change: %zu changes, worst %.2f ms (goal: under %.1f ms)\n",
              frames.wallAtChange.size(), 1e3 * Percentile(frames.wallAtChange, 1.0), 2e3 / 60.0);
  std::printf("  processor use               %.1f %% of one core\n", 100.0 * frames.cpuSeconds / frames.seconds);
  std::printf("  peak memory (max RSS)       %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);

  // Side by side as processes.
  const std::string program = root + "/pelmora";
  fs::copy_file(PELMORA_BINARY, program);
  WriteSettingsFile(root + "/" + settings::kFileName, pictures);
  const ProcessFigures ours = RunProcess({program, "/s"}, {{"SDL_AUDIODRIVER", "dummy"}}, server, seconds);

  fs::create_directory(root + "/home");
  std::ofstream(root + "/home/.xscreensaver") << "imageDirectory: " << pictures
                                              << "\ngrabDesktopImages: False\nchooseRandomImages: True\n";
  const std::string path = std::string("/usr/libexec/xscreensaver:") + std::getenv("PATH");
  const ProcessFigures theirs = RunProcess({"/usr/libexec/xscreensaver/glslideshow", "-root"},
                                           {{"HOME", root + "/home"}, {"PATH", path}}, server, seconds);
  std::printf("\nAs processes, %.0f s each in the same X server:\n", seconds);
  std::printf("  pelmora /s     %.1f %% of one core (X server %.1f %%)%s\n", 100.0 * ours.cpuSeconds / seconds,
              100.0 * ours.serverCpuSeconds / seconds, ours.ran ? "" : "  [ended early]");
  std::printf("  glslideshow    %.1f %% of one core (X server %.1f %%)%s\n", 100.0 * theirs.cpuSeconds / seconds,
              100.0 * theirs.serverCpuSeconds / seconds, theirs.ran ? "" : "  [ended early]");
  if (theirs.cpuSeconds > 0) {
    std::printf("  ratio pelmora / glslideshow: %.2f (with the X server: %.2f)\n", ours.cpuSeconds / theirs.cpuSeconds,
                (ours.cpuSeconds + ours.serverCpuSeconds) / (theirs.cpuSeconds + theirs.serverCpuSeconds));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
