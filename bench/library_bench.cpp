// The whole photo library: a tree of 200,000 pictures in 5,000 folders
// (year, month and album folders, every file a hard link to one photo, so
// the tree is made in seconds and takes no room), the page cache warm.
//   walk:   the picture list of the tree built as the show builds it
//           (pictures::BuildPictureList, the folders below included, sorted),
//           against `find DIR -type f -name '*.jpg'` on the same tree, in
//           turns, in the same run;
//   memory: the list's arena per picture;
//   show:   the built pelmora /s at 1920 x 1080 on an Xvfb of its own, in
//           path order and at random, from the launch to the first pixel of
//           a picture, and its peak memory (VmHWM) after some seconds, with
//           the tree, and with a folder of the one photo for the figure
//           without the list.
//
// Usage: library_bench [--rounds N] [--pictures N] [--folders N] [--seconds S]
// Defaults: 7 rounds, 200000 pictures, 5000 folders, 6 s a show.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "imaging/testing/picture_writers.h"
#include "pictures/picture_list.h"
#include "settings/settings.h"
#include "toolkit/testing/screen_watch.h"
#include "toolkit/testing/x_session.h"

namespace {

using bench::Median;
using bench::Now;
namespace fs = std::filesystem;

struct Options {
  int rounds = 7;
  int pictures = 200000;
  int folders = 5000;
  double seconds = 6;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::max(1, std::atoi(argv[i + 1]));
    if (name == "--rounds") options.rounds = value;
    if (name == "--pictures") options.pictures = value;
    if (name == "--folders") options.folders = value;
    if (name == "--seconds") options.seconds = std::atof(argv[i + 1]);
  }
  return options;
}

// A file takes only so many hard links (65,000 on ext4): a copy of the
// photo serves each 50,000.
fs::path LinkSource(const fs::path& photo, int made) {
  if (made < 50000) return photo;
  fs::path copy = photo;
  copy += ".";
  copy += std::to_string(made / 50000);
  if (!fs::exists(copy)) fs::copy_file(photo, copy);
  return copy;
}

// `pictures` hard links to `photo` in `folders` folders two levels down
// ("2007/03/", as a photo manager files them), each folder's own names.
void MakeTree(const fs::path& top, const fs::path& photo, int pictures, int folders) {
  const int perFolder = (pictures + folders - 1) / folders;
  int made = 0;
  for (int folder = 0; folder < folders && made < pictures; ++folder) {
    char path[64];
    std::snprintf(path, sizeof path, "%04d/%02d-album", 1990 + folder / 100, folder % 100);
    const fs::path at = top / path;
    fs::create_directories(at);
    for (int i = 0; i < perFolder && made < pictures; ++i, ++made) {
      char name[48];
      std::snprintf(name, sizeof name, "IMG_%05d.jpg", (i * 7919) % 100000);
      fs::create_hard_link(LinkSource(photo, made), at / name);
    }
  }
}

// The wall time of a command run to its end, its output thrown away.
double TimeCommand(const std::vector<std::string>& argv) {
  const double started = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Now() - started;
}

double PeakMegabytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct ShowFigures {
  double firstPictureMs = -1;
  double peakMegabytes = 0;
};

// pelmora /s beside its settings file, from the launch to the first lit
// pixel, then its peak memory once it has run `seconds`.
ShowFigures MeasureShow(const std::string& binary, double seconds) {
  toolkit::testing::ScreenWatch watch;
  ShowFigures figures;
  const double launched = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(binary.c_str(), binary.c_str(), "/s", static_cast<char*>(nullptr));
    _exit(127);
  }
  watch.Collect(launched + seconds, nullptr, [&](double) {
    if (figures.firstPictureMs < 0 && watch.HasContent()) figures.firstPictureMs = 1e3 * (Now() - launched);
  });
  figures.peakMegabytes = PeakMegabytesOf(pid);
  Stop(pid);
  return figures;
}

void WriteSettings(const fs::path& file, const fs::path& pictures, bool subfolders, bool random) {
  fs::remove(file);
  const std::map<std::string, std::string> values = {
      {"画像ﾁｪﾝｼﾞ", random ? "1" : "0"},         {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "40"},   {"波のｻｲｽﾞ", "20"},   {"波のｽﾋﾟｰﾄﾞ", "100"},
      {"画像種類_0", "0"},         {"画像種類_1", "0"},     {"画像種類_2", "1"},   {"画像種類_3", "0"},
      {"画像のﾌｫﾙﾀﾞ", pictures.string()}, {"ｻﾌﾞﾌｫﾙﾀﾞ", subfolders ? "1" : "0"}, {"BGM区分", "0"}};
  for (const auto& [key, value] : values) settings::WriteIniValue(settings::kSection, key, value, file.string());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Options options = ParseOptions(argc, argv);
  char pattern[] = "/tmp/pelmora-library-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path photo = root / "photo.jpg";
  {
    const pid_t child = fork();
    if (child == 0) {
      // A photo of a phone's size, written in a child so that its pixels
      // never count here.
      const auto pixels = imaging::testing::StripedPixels(4000, 3000, {0x305070, 0x6090C0, 0xE0C080, 0x407030}, 37);
      _exit(imaging::testing::WriteJpeg(photo.string(), pixels, {90, 0, false}) ? 0 : 1);
    }
    waitpid(child, nullptr, 0);
  }
  const fs::path tree = root / "Pictures";
  const double madeFrom = Now();
  MakeTree(tree, photo, options.pictures, options.folders);
  std::printf("library_bench: %d pictures in %d folders made in %.1f s\n", options.pictures, options.folders,
              Now() - madeFrom);

  // Warm the cache, then the walk and find in turns.
  const pictures::KindSwitches jpegs = {0, 0, 1, 0, 0};
  pictures::PictureList list;
  pictures::BuildPictureList(list, tree.string(), jpegs, toolkit::RealFileSystem(), true);
  TimeCommand({"find", tree.string(), "-type", "f", "-name", "*.jpg"});
  std::vector<double> walks, finds;
  for (int round = 0; round < options.rounds; ++round) {
    const double from = Now();
    pictures::BuildPictureList(list, tree.string(), jpegs, toolkit::RealFileSystem(), true);
    walks.push_back(Now() - from);
    finds.push_back(TimeCommand({"find", tree.string(), "-type", "f", "-name", "*.jpg"}));
  }
  double pathBytes = 0;
  for (int i = 1; i <= list.PictureCount; ++i) pathBytes += static_cast<double>(list.PictureFiles[static_cast<size_t>(i)].size());
  std::printf("walk of the tree (medians of %d): list built and sorted %.1f ms, find %.1f ms, ratio %.2f; %d pictures\n",
              options.rounds, 1e3 * Median(walks), 1e3 * Median(finds), Median(walks) / Median(finds), list.PictureCount);
  std::printf("the list's arena: %.1f bytes a picture for paths of %.1f bytes on average\n",
              static_cast<double>(list.PictureFiles.BytesHeld()) / list.PictureCount, pathBytes / list.PictureCount);
  {
    // What the lists cost a process in its peak memory: the list built, and
    // the list of the next round walked while the first is still held, as a
    // show does at the end of a round. In a child, whose peak starts low.
    int figures[2] = {0, 0};
    int channel[2];
    if (pipe(channel) == 0) {
      const pid_t child = fork();
      if (child == 0) {
        const double before = PeakMegabytesOf(getpid());
        pictures::PictureList first, second;
        pictures::BuildPictureList(first, tree.string(), jpegs, toolkit::RealFileSystem(), true);
        const double one = PeakMegabytesOf(getpid());
        pictures::BuildPictureList(second, tree.string(), jpegs, toolkit::RealFileSystem(), true);
        const double two = PeakMegabytesOf(getpid());
        const int sent[2] = {static_cast<int>(10 * (one - before)), static_cast<int>(10 * (two - before))};
        _exit(write(channel[1], sent, sizeof sent) == sizeof sent ? 0 : 1);
      }
      close(channel[1]);
      if (read(channel[0], figures, sizeof figures) != sizeof figures) figures[0] = figures[1] = -1;
      close(channel[0]);
      waitpid(child, nullptr, 0);
    }
    std::printf("peak memory of a process for the lists: +%.1f MB for one, +%.1f MB with the next round's walked "
                "beside it\n",
                figures[0] / 10.0, figures[1] / 10.0);
  }

  const std::string binary = (root / "pelmora").string();
  fs::copy_file(PELMORA_BINARY, binary);
  const fs::path settingsFile = root / settings::kFileName;
  const fs::path single = root / "single";
  fs::create_directory(single);
  fs::create_hard_link(photo, single / "IMG_00001.jpg");
  toolkit::testing::XvfbServer xvfb(1920, 1080, {"-br"});
  if (!xvfb.Running()) {
    std::fputs("library_bench: no Xvfb\n", stderr);
    return 1;
  }
  for (const bool random : {false, true}) {
    std::vector<double> treeFirst, treePeak, singleFirst, singlePeak;
    for (int round = 0; round < std::max(3, options.rounds / 2); ++round) {
      WriteSettings(settingsFile, tree, true, random);
      const ShowFigures withTree = MeasureShow(binary, options.seconds);
      WriteSettings(settingsFile, single, false, random);
      const ShowFigures alone = MeasureShow(binary, options.seconds);
      treeFirst.push_back(withTree.firstPictureMs);
      treePeak.push_back(withTree.peakMegabytes);
      singleFirst.push_back(alone.firstPictureMs);
      singlePeak.push_back(alone.peakMegabytes);
    }
    std::printf("pelmora /s at 1920 x 1080, %s (medians of %zu): launch -> first picture pixel %.0f ms with the tree, "
                "%.0f ms with one photo; peak memory after %.0f s %.1f MB with the tree, %.1f MB with one photo "
                "(+%.1f MB)\n",
                random ? "at random" : "in path order", treeFirst.size(), Median(treeFirst), Median(singleFirst),
                options.seconds, Median(treePeak), Median(singlePeak), Median(treePeak) - Median(singlePeak));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
