// What the show costs, side by side with XScreenSaver's glslideshow in the
// same X server, with 24-megapixel JPEG photos (6000 x 4000).
//
// For every screen size an Xvfb of its own (black root) is started; the
// built pelmora and glslideshow then run in turns, each for the same time,
// round after round. The bench pins itself to a set of cores first, so the
// server and both programs share the same ones. Each run is watched from
// outside through the X DAMAGE extension on the root window: a frame is a
// burst of damage (puts closer than 4 ms apart), so only what reaches the
// screen counts. Processor time is read from /proc for the program (all its
// threads and the children it waited for) and for the X server, over the
// run after its first two seconds; peak memory is the program's VmHWM.
//
// Then, at 1920 x 1080: launch to the first damage (the first frame) and to
// the first pixel that is not black (the first picture), and SIGTERM to the
// end of the process with its status, over many starts of each program; and
// the show in this very process with a probe on every frame, for the frames
// around each change to the next photo.
//
// Usage: show_bench [--seconds S] [--rounds N] [--starts N] [--cores LIST]
//                   [--sizes WxH,WxH,...]
// Defaults: 12 s a run, 3 rounds, 20 starts, cores 0-3, and the sizes
// 1920x1080, 1024x768, 3840x2160. Figures are medians over the rounds.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_figures.h"
#include "music/show_music.h"
#include "imaging/testing/picture_writers.h"
#include "saver/saver.h"
#include "settings/settings.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"
#include "toolkit/testing/screen_watch.h"
#include "toolkit/testing/x_session.h"

namespace {

using bench::CpuSecondsOf;
using bench::Median;
using bench::Now;
using bench::Percentile;

namespace fs = std::filesystem;

constexpr int kPhotos = 3;
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
// Four pixels a frame: a picture crosses a 1920 wide screen in 12 s. The
// cost of a frame hardly depends on the speed.
constexpr int16_t kSlideSpeed = 40;
// For the frames around picture changes: a change every five seconds.
constexpr int16_t kFastSlideSpeed = 100;
constexpr double kWarmUpSeconds = 2.0;
// Damage closer together than this belongs to one frame.
constexpr double kFrameGapSeconds = 0.004;

// The peak resident memory of a process, in MB.
double PeakMegabytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for the child to end, looking every 0.1 ms; the time
// it ended and its status ("exit 0", "signal 9"), or nullopt.
std::optional<std::pair<double, std::string>> Reap(pid_t pid, double seconds) {
  const double deadline = Now() + seconds;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const double at = Now();
      return std::make_pair(at, WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status)));
    }
    usleep(100);
  } while (Now() < deadline);
  return std::nullopt;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  if (!Reap(pid, 3.0)) {
    kill(pid, SIGKILL);
    Reap(pid, 3.0);
  }
}

// The start of every frame among damage times.
std::vector<double> FrameStarts(const std::vector<double>& damage) {
  std::vector<double> starts;
  for (size_t i = 0; i < damage.size(); ++i) {
    if (i == 0 || damage[i] - damage[i - 1] > kFrameGapSeconds) starts.push_back(damage[i]);
  }
  return starts;
}

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::map<std::string, std::string> environment;
};

struct RunFigures {
  double fps = 0;
  double p99IntervalMs = 0;
  double programMsPerFrame = 0;
  double serverMsPerFrame = 0;
  double peakMegabytes = 0;
  bool lived = true;
  double CpuMsPerFrame() const { return programMsPerFrame + serverMsPerFrame; }
};

RunFigures MeasureRun(const Program& program, pid_t server, double seconds) {
  toolkit::testing::ScreenWatch watch;
  const double launched = Now();
  const pid_t pid = Spawn(program.argv, program.environment);
  watch.Collect(launched + kWarmUpSeconds, nullptr);
  const double from = Now();
  const double programBefore = CpuSecondsOf(pid);
  const double serverBefore = CpuSecondsOf(server);
  std::vector<double> damage;
  watch.Collect(launched + seconds, &damage);
  const double to = Now();
  RunFigures figures;
  figures.programMsPerFrame = CpuSecondsOf(pid) - programBefore;
  figures.serverMsPerFrame = CpuSecondsOf(server) - serverBefore;
  figures.peakMegabytes = PeakMegabytesOf(pid);
  int status = 0;
  figures.lived = waitpid(pid, &status, WNOHANG) == 0;
  Stop(pid);
  const std::vector<double> starts = FrameStarts(damage);
  std::vector<double> intervals;
  for (size_t i = 1; i < starts.size(); ++i) intervals.push_back(starts[i] - starts[i - 1]);
  const double frames = static_cast<double>(std::max<size_t>(1, starts.size()));
  figures.fps = static_cast<double>(starts.size()) / (to - from);
  figures.p99IntervalMs = 1e3 * Percentile(intervals, 0.99);
  figures.programMsPerFrame *= 1e3 / frames;
  figures.serverMsPerFrame *= 1e3 / frames;
  return figures;
}

struct StartFigures {
  double firstFrameMs = -1;
  double firstPictureMs = -1;
  double exitMs = -1;
  std::string status = "none";
};

StartFigures MeasureStart(const Program& program, double termAfter) {
  toolkit::testing::ScreenWatch watch;
  StartFigures figures;
  const double launched = Now();
  const pid_t pid = Spawn(program.argv, program.environment);
  watch.Collect(launched + termAfter, nullptr, [&](double at) {
    if (figures.firstFrameMs < 0) figures.firstFrameMs = 1e3 * (at - launched);
    if (figures.firstPictureMs < 0 && watch.HasContent()) figures.firstPictureMs = 1e3 * (Now() - launched);
  });
  const double terminated = Now();
  kill(pid, SIGTERM);
  if (const auto ended = Reap(pid, 5.0)) {
    figures.exitMs = 1e3 * (ended->first - terminated);
    figures.status = ended->second;
  } else {
    Stop(pid);
  }
  return figures;
}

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

struct ChangeFigures {
  int frames = 0;
  int changes = 0;
  int lateAroundChanges = 0;  // intervals over 2 / 60 s within 3 frames of a change
  double worstAroundChangesMs = 0;
  double p99IntervalMs = 0;
};

// The show in this process, with a probe on every frame.
ChangeFigures RunInProcess(const std::string& pictures, double seconds) {
  settings::Settings settings;
  settings.SlideSpeed = kFastSlideSpeed;
  settings.WaveSize = 20;
  settings.WaveSpeed = 100;
  settings.KindOn = {0, 0, 1, 0, 0};
  settings.PictureFolder = pictures;
  pictures::PictureList list;  // slot 0 is there already
  for (int i = 0; i < kPhotos; ++i) list.PictureFiles.push_back(pictures + "/photo" + std::to_string(i) + ".jpg");
  list.PictureCount = kPhotos;
  std::vector<int32_t> order = {0, 1, 2, 3};
  SilentMusic music;
  toolkit::StandardRandom random;
  saver::ShowContext context{saver::ShowMode::kPlain, settings, list, order, toolkit::LinuxSystemServices(), saver::ShowPointer(),
                             music, random, 0};
  std::vector<double> intervals;
  std::vector<size_t> changes;
  const double start = Now();
  bool stopping = false;
  context.frameObserver = [&](const saver::FrameReport& frame) {
    if (frame.pictureChanged) changes.push_back(intervals.size());
    intervals.push_back(frame.wallSeconds);
    if (!stopping && Now() - start > seconds) {
      stopping = true;
      raise(SIGTERM);
    }
  };
  saver::RunShow(context);
  ChangeFigures figures;
  figures.frames = static_cast<int>(intervals.size());
  figures.changes = static_cast<int>(changes.size());
  std::vector<bool> counted(intervals.size(), false);
  for (const size_t change : changes) {
    for (size_t i = change >= 3 ? change - 3 : 0; i < std::min(intervals.size(), change + 4); ++i) {
      if (counted[i]) continue;
      counted[i] = true;
      figures.worstAroundChangesMs = std::max(figures.worstAroundChangesMs, 1e3 * intervals[i]);
      if (intervals[i] > 2.0 / 60.0) ++figures.lateAroundChanges;
    }
  }
  // The first frames carry the window's set-up.
  if (intervals.size() > 2) intervals.erase(intervals.begin(), intervals.begin() + 2);
  figures.p99IntervalMs = 1e3 * Percentile(intervals, 0.99);
  return figures;
}

void WritePhotos(const std::string& folder) {
  // In a child, so that the photos' pixels never count in this process.
  const pid_t child = fork();
  if (child == 0) {
    const std::vector<std::vector<uint32_t>> palettes = {
        {0x305070, 0x6090C0, 0xE0C080, 0x407030}, {0x802020, 0xE08040, 0xF0E0A0, 0x204060},
        {0x203020, 0x50A050, 0xD0F0A0, 0xF0A0C0}};
    for (int i = 0; i < kPhotos; ++i) {
      const auto pixels =
          imaging::testing::StripedPixels(kPhotoWidth, kPhotoHeight, palettes[static_cast<size_t>(i)], 37);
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

struct Options {
  double seconds = 12;
  int rounds = 3;
  int starts = 20;
  std::string cores = "0-3";
  std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {1024, 768}, {3840, 2160}};
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--seconds") options.seconds = std::atof(value.c_str());
    else if (name == "--rounds") options.rounds = std::max(1, std::atoi(value.c_str()));
    else if (name == "--starts") options.starts = std::max(1, std::atoi(value.c_str()));
    else if (name == "--cores") options.cores = value;
    else if (name == "--sizes") {
      options.sizes.clear();
      std::istringstream list(value);
      for (std::string size; std::getline(list, size, ',');) {
        int w = 0;
        int h = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2) options.sizes.emplace_back(w, h);
      }
    }
  }
  return options;
}

// Pins this process, and so everything it starts, to the listed cores
// ("0-3" or "0,2,4").
bool PinTo(const std::string& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream list(cores);
  for (std::string part; std::getline(list, part, ',');) {
    int first = 0;
    int last = 0;
    const int read = std::sscanf(part.c_str(), "%d-%d", &first, &last);
    if (read < 1) return false;
    if (read == 1) last = first;
    for (int core = first; core <= last; ++core) CPU_SET(core, &set);
  }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

void PrintRow(const char* name, const std::vector<RunFigures>& runs) {
  std::vector<double> fps, p99, program, server, total, peak;
  bool lived = true;
  for (const RunFigures& run : runs) {
    fps.push_back(run.fps);
    p99.push_back(run.p99IntervalMs);
    program.push_back(run.programMsPerFrame);
    server.push_back(run.serverMsPerFrame);
    total.push_back(run.CpuMsPerFrame());
    peak.push_back(run.peakMegabytes);
    lived = lived && run.lived;
  }
  std::printf("  %-12s %6.1f fps   p99 interval %6.1f ms   CPU/frame %6.2f ms (program %5.2f + X %5.2f)   peak %6.1f MB%s\n",
              name, Median(fps), Median(p99), Median(total), Median(program), Median(server), Median(peak),
              lived ? "" : "  [ended early]");
}

double MedianOf(const std::vector<RunFigures>& runs, double (*field)(const RunFigures&)) {
  std::vector<double> values;
  for (const RunFigures& run : runs) values.push_back(field(run));
  return Median(values);
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure as soon as it is known, also into a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Options options = ParseOptions(argc, argv);
  if (!PinTo(options.cores)) {
    std::fprintf(stderr, "show_bench: cannot pin to cores %s\n", options.cores.c_str());
    return 1;
  }
  const char* glslideshow = "/usr/libexec/xscreensaver/glslideshow";
  const bool haveTheirs = access(glslideshow, X_OK) == 0;
  if (!haveTheirs) std::printf("glslideshow is not installed (scripts/install-deps.sh --bench): ours alone.\n");

  char pattern[] = "/tmp/pelmora-show-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string pictures = root + "/pictures";
  fs::create_directory(pictures);
  WritePhotos(pictures);
  const std::string binary = root + "/pelmora";
  fs::copy_file(PELMORA_BINARY, binary);
  WriteSettingsFile(root + "/" + settings::kFileName, pictures);
  fs::create_directory(root + "/home");
  std::ofstream(root + "/home/.xscreensaver") << "imageDirectory: " << pictures
                                              << "\ngrabDesktopImages: False\nchooseRandomImages: True\n";

  const Program ours{"pelmora /s", {binary, "/s"}, {{"SDL_AUDIODRIVER", "dummy"}}};
  const std::string path = std::string("/usr/libexec/xscreensaver:") + std::getenv("PATH");
  const Program theirs{"glslideshow", {glslideshow, "-root"}, {{"HOME", root + "/home"}, {"PATH", path}}};

  std::printf("%d photos of %d x %d (24 MP JPEG), %.0f s a run after %.0f s of warm-up, %d rounds in turns, "
              "cores %s; medians.\n",
              kPhotos, kPhotoWidth, kPhotoHeight, options.seconds, kWarmUpSeconds, options.rounds,
              options.cores.c_str());
  for (const auto& [width, height] : options.sizes) {
    toolkit::testing::XvfbServer xvfb(width, height, {"-br"});
    if (!xvfb.Running()) {
      std::fprintf(stderr, "show_bench: no Xvfb\n");
      return 1;
    }
    std::vector<RunFigures> ourRuns;
    std::vector<RunFigures> theirRuns;
    for (int round = 0; round < options.rounds; ++round) {
      // Who goes first changes each round.
      const bool oursFirst = round % 2 == 0;
      if (oursFirst) ourRuns.push_back(MeasureRun(ours, xvfb.Pid(), options.seconds));
      if (haveTheirs) theirRuns.push_back(MeasureRun(theirs, xvfb.Pid(), options.seconds));
      if (!oursFirst) ourRuns.push_back(MeasureRun(ours, xvfb.Pid(), options.seconds));
    }
    std::printf("\n%d x %d:\n", width, height);
    PrintRow("pelmora", ourRuns);
    if (haveTheirs) {
      PrintRow("glslideshow", theirRuns);
      const auto cpu = [](const RunFigures& r) { return r.CpuMsPerFrame(); };
      const auto fps = [](const RunFigures& r) { return r.fps; };
      const auto peak = [](const RunFigures& r) { return r.peakMegabytes; };
      std::printf("  ratio pelmora / glslideshow: CPU per frame %.3f, frames per second %.2f, peak memory %.2f\n",
                  MedianOf(ourRuns, cpu) / MedianOf(theirRuns, cpu), MedianOf(ourRuns, fps) / MedianOf(theirRuns, fps),
                  MedianOf(ourRuns, peak) / MedianOf(theirRuns, peak));
    }
  }

  {
    toolkit::testing::XvfbServer xvfb(1920, 1080, {"-br"});
    std::printf("\nStart and end at 1920 x 1080 (medians; SIGTERM 2.5 s after launch):\n");
    for (const Program* program : {&ours, &theirs}) {
      if (program == &theirs && !haveTheirs) continue;
      MeasureStart(*program, 2.5);  // warms the file cache
      const int starts = program == &ours ? options.starts : std::max(3, options.starts / 4);
      std::vector<double> firstFrame, firstPicture, exit;
      std::map<std::string, int> statuses;
      for (int i = 0; i < starts; ++i) {
        const StartFigures start = MeasureStart(*program, 2.5);
        firstFrame.push_back(start.firstFrameMs);
        firstPicture.push_back(start.firstPictureMs);
        exit.push_back(start.exitMs);
        ++statuses[start.status];
      }
      std::string status;
      for (const auto& [text, count] : statuses) status += " " + std::to_string(count).append(" x ").append(text);
      std::printf("  %-12s launch -> first frame %6.1f ms, -> first picture pixel %6.1f ms; SIGTERM -> exit %6.1f ms "
                  "(worst %.1f); %d starts:%s\n",
                  program->name.c_str(), Median(firstFrame), Median(firstPicture), Median(exit),
                  *std::max_element(exit.begin(), exit.end()), starts, status.c_str());
    }
  }

  {
    toolkit::testing::XvfbServer xvfb(1920, 1080, {"-br"});
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const ChangeFigures changes = RunInProcess(pictures, 3.0 * options.seconds);
    std::printf("\nThe show in this process at 1920 x 1080, a photo change every 5 s, %d frames:\n", changes.frames);
    std::printf("  %d changes; frames later than 2 intervals (33.3 ms) within 3 frames of one: %d (worst %.1f ms); "
                "p99 interval %.1f ms\n",
                changes.changes, changes.lateAroundChanges, changes.worstAroundChangesMs, changes.p99IntervalMs);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
