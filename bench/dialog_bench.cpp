// The settings dialog with a full picture list: `pelmora /c` on an Xvfb of
// its own, its folder holding 32767 pictures (the most the list once took). Two
// figures per round, each from a start to the dialog drawn with its list and
// answering a click (an order mark that turns over):
//   open:   from the launch;
//   chosen: from the folder chooser's OK on a second folder of 32767 pictures
//           to its list drawn, its first picture previewed and the click
//           answered;
//   refill: from the click that turns the *.jpg kind on again (after a click
//           that turned it off and emptied the list) to the list of 32767
//           drawn again.
//
// Usage: dialog_bench [rounds, default 3] [pictures, default 32767] [wine] [tree]
// With "tree" each folder is a library of folders (forty pictures to a
// folder, two levels down), listed with its subfolders (ｻﾌﾞﾌｫﾙﾀﾞ=1).
// With "wine" the Windows build's Pelmora.scr runs under Wine instead
// ($PELMORA_WINDOWS_BUILD and $PELMORA_WINEPREFIX as its tests have them);
// there the folder chooser is not driven, so "chosen" is left out.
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/wine_session.h"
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

// A folder of `count` hard links to `picture`; in a tree, forty to a
// folder two levels below it ("1990/07/").
void MakeFolder(const fs::path& folder, const fs::path& picture, int count, bool tree) {
  fs::create_directories(folder);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%06d.jpg", folder.filename().c_str(), i);
    fs::path at = folder;
    if (tree) {
      char below[32];
      const int album = (i - 1) / 40;
      std::snprintf(below, sizeof below, "%04d/%02d", 1990 + album / 100, album % 100);
      at /= below;
      if ((i - 1) % 40 == 0) fs::create_directories(at);
    }
    // A file takes only so many hard links (65,000 on ext4): a copy of the
    // picture serves each 50,000.
    fs::path source = picture;
    if (i > 50000) {
      source += ".";
      source += std::to_string(i / 50000);
      if (!fs::exists(source)) fs::copy_file(picture, source);
    }
    fs::create_hard_link(source, at / name);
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

// Turns the *.jpg kind off, waits for the list to empty, turns it on again
// and returns the time until the list is drawn again.
double Refill(unsigned long window) {
  const Point jpg = PicturePanel(208 + 6, 192 + 40 + 6), list = PicturePanel(12, 68);
  Click(window, jpg);
  if (!WaitUntil([&] { return Ink(CaptureScreen(window), list.x + 2, list.y + 2, 150, 200) == 0; }, 120s)) return -1;
  const auto clicked = Clock::now();
  Click(window, jpg);
  return WaitUntil([&] { return ListDrawn(window); }, 300s) ? Ms(Clock::now() - clicked) : -1;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int pictures = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000000) : 32767;
  bool wine = false, tree = false;
  for (int i = 3; i < argc; ++i) {
    wine = wine || std::string(argv[i]) == "wine";
    tree = tree || std::string(argv[i]) == "tree";
  }
  std::optional<toolkit::testing::WindowsProgramFolder> windowsProgram;
  std::string rootText;
  if (wine) {
    if (toolkit::testing::WineSession::BuildFolder().empty()) {
      std::fputs("dialog_bench: PELMORA_WINDOWS_BUILD names the Windows build\n", stderr);
      return 1;
    }
    windowsProgram.emplace();
    rootText = windowsProgram->Root();
  } else {
    char pattern[] = "/tmp/pelmora-dialog-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    rootText = pattern;
    fs::copy_file(PELMORA_BINARY, fs::path(rootText) / "pelmora");
    fs::permissions(fs::path(rootText) / "pelmora", fs::perms::owner_all);
  }
  const fs::path root = rootText;
  if (RunCommand({"convert", "-size", "8x8", "xc:red", (root / "red.jpg").string()}) != 0 ||
      RunCommand({"convert", "-size", "8x8", "xc:blue", (root / "blue.jpg").string()}) != 0) {
    std::fputs("dialog_bench: ImageMagick's convert is needed\n", stderr);
    return 1;
  }
  const auto madeAt = Clock::now();
  MakeFolder(root / "a", root / "red.jpg", pictures, tree);
  if (!wine) MakeFolder(root / "b", root / "blue.jpg", pictures, tree);
  std::printf("dialog_bench: %s, %s of %d pictures made in %.0f ms\n", wine ? "Pelmora.scr under Wine" : "pelmora",
              tree ? "trees" : "folders", pictures, Ms(Clock::now() - madeAt));

  std::optional<toolkit::testing::XvfbServer> xvfb;
  std::optional<toolkit::testing::WineSession> wineSession;
  if (wine) {
    wineSession.emplace();
  } else {
    xvfb.emplace(1024, 768);
  }
  const std::string folderA =
      wine ? toolkit::testing::WineSession::WindowsPath((root / "a").string()) : (root / "a").string();
  std::vector<double> openDrawn, openAnswered, chosenDrawn, chosenAnswered, refills;
  for (int round = 1; round <= rounds; ++round) {
    // The settings file as the dialog keeps it: CP932, CR LF.
    std::ofstream(root / "Pelmora.ini", std::ios::binary)
        << toolkit::Utf8ToCp932("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folderA + "\r\n" + (tree ? "ｻﾌﾞﾌｫﾙﾀﾞ=1\r\n" : ""))
               .value();
    const auto launched = Clock::now();
    std::unique_ptr<ChildProcess> dialog =
        wine ? wineSession->Start(windowsProgram->Program(), {"/c"}, windowsProgram->Root())
             : std::make_unique<ChildProcess>(std::vector<std::string>{(root / "pelmora").string(), "/c"});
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
    std::printf("round %d: open %.0f ms drawn, %.0f ms answered (click %.0f ms)", round, openDrawn.back(),
                openAnswered.back(), answer);

    if (!wine) {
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
      std::printf("; chosen %.0f ms drawn, %.0f ms answered (click %.0f ms)", chosenDrawn.back(),
                  chosenAnswered.back(), chosenAnswer);
    }
    refills.push_back(Refill(window));
    std::printf("; refill %.0f ms\n", refills.back());
    std::fflush(stdout);
    toolkit::testing::SendCloseRequest(window);
    if (!dialog->WaitForExit(20s)) dialog->Signal(SIGKILL);
  }
  std::printf("medians of %d rounds, %d pictures: open drawn %.0f ms, answered %.0f ms", rounds, pictures,
              Median(openDrawn), Median(openAnswered));
  if (!wine) std::printf("; chosen drawn %.0f ms, answered %.0f ms", Median(chosenDrawn), Median(chosenAnswered));
  std::printf("; refill %.0f ms\n", Median(refills));
  if (!wine) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return 0;
}
