// The show on Wayland beside the show on X11, in the same run: frames per
// second and processor time per frame (the program's, all its threads, plus
// the display server's: Xvfb for X11, a headless sway for Wayland), at one
// screen size. Both shows run in this process on the same pictures and
// settings, in turns, so that the two window systems are all that differs;
// a frame is one the show's loop drew and presented.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "imaging/testing/picture_writers.h"
#include "music/show_music.h"
#include "saver/saver.h"
#include "settings/settings.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"
#include "toolkit/testing/sway_session.h"
#include "toolkit/testing/x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 2;
constexpr int kPhotoWidth = 3000;
constexpr int kPhotoHeight = 2000;
// The first frames carry the windows' set-up and the first decode.
constexpr double kWarmUpSeconds = 2.0;

using bench::CpuSecondsOf;
using bench::Median;
using bench::Now;

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct RunFigures {
  double fps = 0;
  double programMs = 0;  // per frame
  double serverMs = 0;
  double Total() const { return programMs + serverMs; }
};

// Runs the show here for warm-up plus `seconds` and measures the part after
// the warm-up.
RunFigures MeasureShow(const std::string& pictures, pid_t server, double seconds) {
  settings::Settings settings;
  settings.SlideSpeed = 40;
  settings.WaveSize = 20;
  settings.WaveSpeed = 100;
  settings.KindOn = {0, 0, 1, 0, 0};
  settings.PictureFolder = pictures;
  pictures::PictureList list;
  for (int i = 0; i < kPhotos; ++i) list.PictureFiles.push_back(pictures + "/photo" + std::to_string(i) + ".jpg");
  list.PictureCount = kPhotos;
  std::vector<int32_t> order = {0, 1, 2};
  auto music = music::CreateShowMusic(settings);
  toolkit::StandardRandom random;
  saver::ShowContext context{saver::ShowMode::kPlain, settings, list, order, toolkit::LinuxSystemServices(), saver::ShowPointer(),
                             *music, random, 0};
  const double start = Now();
  double measuredFrom = 0;
  double ownAt = 0;
  double serverAt = 0;
  int frames = 0;
  RunFigures figures;
  bool stopping = false;
  context.frameObserver = [&](const saver::FrameReport&) {
    const double now = Now();
    if (measuredFrom == 0 && now - start >= kWarmUpSeconds) {
      measuredFrom = now;
      ownAt = OwnCpuSeconds();
      serverAt = CpuSecondsOf(server);
      return;
    }
    if (measuredFrom == 0) return;
    ++frames;
    if (!stopping && now - measuredFrom >= seconds) {
      stopping = true;
      const double wall = now - measuredFrom;
      figures.fps = frames / wall;
      figures.programMs = 1e3 * (OwnCpuSeconds() - ownAt) / frames;
      figures.serverMs = 1e3 * (CpuSecondsOf(server) - serverAt) / frames;
      raise(SIGTERM);
    }
  };
  saver::RunShow(context);
  return figures;
}

void WritePhotos(const std::string& folder) {
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < kPhotos; ++i) {
      const auto pixels = imaging::testing::StripedPixels(kPhotoWidth, kPhotoHeight,
                                                          {0x305070u + 0x101010u * i, 0xE0C080, 0x407030}, 29);
      imaging::testing::WriteJpeg(folder + "/photo" + std::to_string(i) + ".jpg", pixels, {90, 0, false});
    }
    _exit(0);
  }
  waitpid(child, nullptr, 0);
}

// SIGTERM to the end of the process of `pelmora /s`, started `starts` times
// and ended 1.5 s after each start; the median and the worst, in ms.
std::pair<double, double> MeasureSigterm(const std::string& binary, int starts, int* failures) {
  std::vector<double> times;
  for (int i = 0; i < starts; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      execl(binary.c_str(), binary.c_str(), "/s", static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(1500 * 1000);
    const double sent = Now();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    times.push_back(1e3 * (Now() - sent));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++*failures;
  }
  return {Median(times), *std::max_element(times.begin(), times.end())};
}

void Print(const char* name, const std::vector<RunFigures>& runs) {
  std::vector<double> fps, program, server, total;
  for (const auto& run : runs) {
    fps.push_back(run.fps);
    program.push_back(run.programMs);
    server.push_back(run.serverMs);
    total.push_back(run.Total());
  }
  std::printf("  %-8s %5.1f fps, CPU per frame %.2f ms (program %.2f + server %.2f)\n", name, Median(fps),
              Median(total), Median(program), Median(server));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  double seconds = 10;
  int rounds = 3;
  int width = 1920;
  int height = 1080;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds") seconds = std::atof(argv[i + 1]);
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
  }
  char pattern[] = "/tmp/pelmora-wayland-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  WritePhotos(root);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::printf("%d x %d, %d photos of %d x %d (JPEG), %.0f s a run after %.0f s of warm-up, %d rounds in turns; "
              "medians.\n",
              width, height, kPhotos, kPhotoWidth, kPhotoHeight, seconds, kWarmUpSeconds, rounds);
  std::vector<RunFigures> x11;
  std::vector<RunFigures> wayland;
  for (int round = 0; round < rounds; ++round) {
    for (const bool onWayland : {round % 2 == 0, round % 2 != 0}) {
      if (onWayland) {
        toolkit::testing::SwaySession sway(width, height, false);
        unsetenv("PELMORA_BACKEND");
        unsetenv("DISPLAY");
        wayland.push_back(MeasureShow(root, sway.Pid(), seconds));
      } else {
        toolkit::testing::XvfbServer xvfb(width, height, {"-br"});
        setenv("PELMORA_BACKEND", "x11", 1);
        x11.push_back(MeasureShow(root, xvfb.Pid(), seconds));
        unsetenv("PELMORA_BACKEND");
      }
    }
  }
  Print("X11", x11);
  Print("Wayland", wayland);
  std::vector<double> x11Total, waylandTotal;
  for (const auto& run : x11) x11Total.push_back(run.Total());
  for (const auto& run : wayland) waylandTotal.push_back(run.Total());
  std::printf("  ratio Wayland / X11, CPU per frame: %.2f\n", Median(waylandTotal) / Median(x11Total));

  // The program's own end, in a copy of the program beside a settings file
  // that shows the same photos.
  const std::string binary = root + "/pelmora";
  fs::copy_file(PELMORA_BINARY, binary);
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "40"}, {"画像種類_0", "0"}, {"画像種類_2", "1"}, {"画像のﾌｫﾙﾀﾞ", root}}) {
    settings::WriteIniValue(settings::kSection, key, value, root + "/" + settings::kFileName);
  }
  for (const bool onWayland : {false, true}) {
    int failures = 0;
    std::pair<double, double> figures;
    if (onWayland) {
      toolkit::testing::SwaySession sway(width, height, false);
      unsetenv("DISPLAY");
      figures = MeasureSigterm(binary, 20, &failures);
    } else {
      toolkit::testing::XvfbServer xvfb(width, height, {"-br"});
      setenv("PELMORA_BACKEND", "x11", 1);
      figures = MeasureSigterm(binary, 20, &failures);
      unsetenv("PELMORA_BACKEND");
    }
    std::printf("  %-8s SIGTERM -> end of process: median %.1f ms, worst %.1f ms; 20 starts, %d not ended with 0\n",
                onWayland ? "Wayland" : "X11", figures.first, figures.second, failures);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
