// The settings dialog with a full picture list: `pelmora /c` on an Xvfb of
// its own, its folder holding 32767 pictures (the most the list takes). Two
// figures per round, each from a start to the dialog drawn with its list and
// answering a click (an order mark that turns over):
//   open:   from the launch;
//   chosen: from the folder chooser's OK on a second folder of 32767 pictures
//           to its list drawn, its first picture previewed and the click
//           answered.
//
// Usage: dialog_bench [rounds, default 3] [pictures, default 32767]
// Every file of a folder is a hard link to one small JPEG, so the folders are
// made in a second and take no room.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/x_session.h"
#include "toolkit/text_encoding.h"

// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::Image;
using toolkit::testing::RunCommand;
using toolkit::testing::WaitUntil;

constexpr char kCaption[] = "Pelmoraの設定";
constexpr char kFolderChooser[] = "ﾌｫﾙﾀﾞをｸﾘｯｸして選択状態にしてから ＯＫ を押してください";

struct Point {
  int x, y;
};
// Window coordinates inside the boxes (each has a two-pixel border).
Point PicturePanel(int x, int y) { return {16 + x, 16 + y}; }
Point MotionPanel(int x, int y) { return {340 + x, 16 + y}; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Ink(const Image& shot, int x, int y, int w, int h) {
  int ink = 0;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      const uint32_t c = shot.At(i, j);
      ink += toolkit::testing::Red(c) < 90 && toolkit::testing::Blue(c) < 90;
    }
  }
  return ink;
}

std::vector<uint32_t> Area(const Image& shot, Point at, int w, int h) {
  std::vector<uint32_t> area;
  for (int j = at.y; j < at.y + h; ++j) {
    for (int i = at.x; i < at.x + w; ++i) area.push_back(shot.At(i, j));
  }
  return area;
}

bool Viewable(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XWindowAttributes attributes{};
  const bool viewable = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  XCloseDisplay(display);
  return viewable;
}

void Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  RunCommand(arguments);
}

void Click(unsigned long window, Point p) {
  Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(p.x), std::to_string(p.y), "click", "1"});
}

// A folder of `count` hard links to `picture`.
void MakeFolder(const fs::path& folder, const fs::path& picture, int count) {
  fs::create_directories(folder);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d.jpg", folder.filename().c_str(), i);
    fs::create_hard_link(picture, folder / name);
  }
}

// The list drawn with names, the count shown.
bool ListDrawn(unsigned long window) {
  const Image shot = CaptureScreen(window);
  if (shot.width != 553 || shot.height != 489) return false;
  const Point list = PicturePanel(12, 68), count = PicturePanel(128, 44);
  return Ink(shot, list.x + 2, list.y + 2, 150, 200) > 300 && Ink(shot, count.x + 3, count.y + 3, 27, 11) > 10;
}

// Clicks the order mark that is off and waits until it shows on; the time
// it took, or a negative number when it never did.
double AnswersClick(unsigned long window, int& nextMark) {
  const Point mark = MotionPanel(24, 36 + 20 * nextMark);
  const auto before = Area(CaptureScreen(window), mark, 13, 13);
  const auto clicked = Clock::now();
  Click(window, {mark.x + 6, mark.y + 6});
  const bool turned = WaitUntil([&] { return Area(CaptureScreen(window), mark, 13, 13) != before; }, 120s);
  nextMark ^= 1;
  return turned ? Ms(Clock::now() - clicked) : -1;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int pictures = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 32767) : 32767;
  char pattern[] = "/tmp/pelmora-dialog-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  fs::copy_file(PELMORA_BINARY, root / "pelmora");
  fs::permissions(root / "pelmora", fs::perms::owner_all);
  if (RunCommand({"convert", "-size", "8x8", "xc:red", (root / "red.jpg").string()}) != 0 ||
      RunCommand({"convert", "-size", "8x8", "xc:blue", (root / "blue.jpg").string()}) != 0) {
    std::fputs("dialog_bench: ImageMagick's convert is needed\n", stderr);
    return 1;
  }
  const auto madeAt = Clock::now();
  MakeFolder(root / "a", root / "red.jpg", pictures);
  MakeFolder(root / "b", root / "blue.jpg", pictures);
  std::printf("dialog_bench: two folders of %d pictures made in %.0f ms\n", pictures, Ms(Clock::now() - madeAt));

  toolkit::testing::XvfbServer xvfb(1024, 768);
  std::vector<double> openDrawn, openAnswered, chosenDrawn, chosenAnswered;
  for (int round = 1; round <= rounds; ++round) {
    // The settings file as the dialog keeps it: CP932 (ASCII here), CR LF.
    std::ofstream(root / "Pelmora.ini", std::ios::binary)
        << toolkit::Utf8ToCp932("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + (root / "a").string() + "\r\n").value();
    const auto launched = Clock::now();
    ChildProcess dialog({(root / "pelmora").string(), "/c"});
    unsigned long window = 0;
    if (!WaitUntil([&] { return (window = FindWindowByCaption(kCaption)) != 0 && Viewable(window) && ListDrawn(window); },
                   300s)) {
      std::fprintf(stderr, "dialog_bench: round %d: the dialog was not drawn in 300 s\n", round);
      return 1;
    }
    openDrawn.push_back(Ms(Clock::now() - launched));
    int nextMark = 1;
    const double answer = AnswersClick(window, nextMark);
    openAnswered.push_back(Ms(Clock::now() - launched));

    // The second folder through the chooser.
    Click(window, PicturePanel(12 + 50, 40 + 10));
    unsigned long chooser = 0;
    if (!WaitUntil([&] { return (chooser = FindWindowByCaption(kFolderChooser)) != 0 && Viewable(chooser); }, 20s)) {
      std::fprintf(stderr, "dialog_bench: round %d: no folder chooser\n", round);
      return 1;
    }
    std::this_thread::sleep_for(500ms);
    Xdotool({"mousemove", "--window", std::to_string(chooser), "450", "300", "click", "1"});
    std::this_thread::sleep_for(300ms);
    Xdotool({"type", "--delay", "30", "/"});
    std::this_thread::sleep_for(500ms);
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "10", (root / "b").string()});
    std::this_thread::sleep_for(300ms);
    const Point preview = PicturePanel(192 + 50, 52 + 50);
    const auto confirmed = Clock::now();
    Xdotool({"key", "Return"});
    // Drawn once the new folder's first picture (blue) stands in the preview.
    const bool shown = WaitUntil(
        [&] {
          const Image shot = CaptureScreen(window);
          return shot.width == 553 && toolkit::testing::Blue(shot.At(preview.x, preview.y)) > 200 &&
                 toolkit::testing::Red(shot.At(preview.x, preview.y)) < 60 && ListDrawn(window);
        },
        300s);
    if (!shown) {
      std::fprintf(stderr, "dialog_bench: round %d: the chosen folder was not shown in 300 s\n", round);
      return 1;
    }
    chosenDrawn.push_back(Ms(Clock::now() - confirmed));
    const double chosenAnswer = AnswersClick(window, nextMark);
    chosenAnswered.push_back(Ms(Clock::now() - confirmed));
    std::printf("round %d: open %.0f ms drawn, %.0f ms answered (click %.0f ms); chosen %.0f ms drawn, %.0f ms answered (click %.0f ms)\n",
                round, openDrawn.back(), openAnswered.back(), answer, chosenDrawn.back(), chosenAnswered.back(),
                chosenAnswer);
    std::fflush(stdout);
    toolkit::testing::SendCloseRequest(window);
    if (!dialog.WaitForExit(20s)) dialog.Signal(SIGKILL);
  }
  std::printf("medians of %d rounds, %d pictures: open drawn %.0f ms, answered %.0f ms; chosen drawn %.0f ms, answered %.0f ms\n",
              rounds, pictures, Median(openDrawn), Median(openAnswered), Median(chosenDrawn), Median(chosenAnswered));
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
