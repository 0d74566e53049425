// The preview scenarios' driver for the Windows build: Pelmora.scr under Wine
// on an Xvfb of its own, inside the window of a small host program built
// with the same toolchain (startup/testing/preview_host_win32.cpp), which
// reports the windows inside its monitor window.
#include "startup/testing/preview_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "startup/preview_picture.h"
#include "startup/preview_window.h"
#include "toolkit/testing/wine_session.h"

namespace startup::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::Image;
using toolkit::testing::WaitUntil;
using toolkit::testing::WineSession;

// Where the built-in still stands on the screen, as the Windows build
// decodes it: its JPEG decoder rounds a few pixels one step apart from
// libjpeg's (under Wine, one pixel in 17024 by one step of green), so a
// channel may differ by one. "" when it is there whole, else how near it came.
bool Alike(uint32_t a, uint32_t b) {
  using toolkit::testing::Blue;
  using toolkit::testing::Green;
  using toolkit::testing::Red;
  return std::abs(Red(a) - Red(b)) <= 1 && std::abs(Green(a) - Green(b)) <= 1 && std::abs(Blue(a) - Blue(b)) <= 1;
}

std::string FindPicture(const Image& shot) {
  const PreviewPicture& picture = BuiltInPreviewPicture();
  if (picture.width == 0) return "no built-in picture";
  // The still's corner is black like the screen around it: candidates are
  // told first by a bright pixel of the still.
  int anchorX = 0, anchorY = 0;
  for (int i = 0; i < picture.width * picture.height; ++i) {
    const uint32_t c = picture.At(i % picture.width, i / picture.width);
    if (toolkit::testing::Red(c) + toolkit::testing::Green(c) + toolkit::testing::Blue(c) > 300) {
      anchorX = i % picture.width;
      anchorY = i / picture.width;
      break;
    }
  }
  int best = -1;
  std::string nearest = "nowhere";
  for (int top = 0; top + picture.height <= shot.height; ++top) {
    for (int left = 0; left + picture.width <= shot.width; ++left) {
      if (!Alike(shot.At(left + anchorX, top + anchorY), picture.At(anchorX, anchorY)) ||
          !Alike(shot.At(left, top), picture.At(0, 0))) {
        continue;
      }
      // Row by row, as far as the pixels agree.
      int same = 0;
      while (same < picture.width * picture.height) {
        const int x = same % picture.width, y = same / picture.width;
        if (!Alike(shot.At(left + x, top + y), picture.At(x, y))) break;
        ++same;
      }
      if (same == picture.width * picture.height) return "";
      if (same > best) {
        best = same;
        const int x = same % picture.width, y = same / picture.width;
        char text[120];
        std::snprintf(text, sizeof text, "at best at (%d, %d), alike up to (%d, %d), which is %06x, not %06x", left,
                      top, x, y, shot.At(left + x, top + y), picture.At(x, y));
        nearest = text;
      }
    }
  }
  return nearest;
}

class WineDriver final : public PreviewDriver {
 public:
  std::string Cannot(Ability ability) const override {
    switch (ability) {
      case Ability::kHostWithAlpha:
        return "a window's depth is the X server's business; under Wine every window has the screen's";
      case Ability::kDestroyThePreviewWindow:
        return "Windows lets only a window's own thread destroy it, and the preview's is in another process";
      case Ability::kUnreadableSettingsFile:
        return "a FIFO is no file Windows knows: Wine would be tested, not the program";
      case Ability::kNoDisplay:
        return "Wine itself needs the X display before the program starts";
      case Ability::kBlanksInArgument:
        return "Wine puts an argument holding blanks in quotes on the program's command line";
    }
    return "";
  }
  // Wine and the programs it starts take seconds where Linux programs take
  // milliseconds.
  std::chrono::milliseconds Patience() const override { return 20s; }

  std::unique_ptr<ChildProcess> StartPreview(const std::vector<std::string>& arguments, Start) override {
    return wine_.Start(folder_.Program(), arguments);
  }

  std::string MakeHost(int width, int height, int) override {
    if (host_) DestroyHost();
    ++hosts_;
    host_ = wine_.Start(WineSession::BuildFolder() + "/preview_host.exe",
                        {WineSession::WindowsPath(HandleFile()), std::to_string(width), std::to_string(height)});
    std::string handle;
    WaitUntil(
        [&] {
          std::ifstream(HandleFile()) >> handle;
          return !handle.empty();
        },
        30s);
    return handle;
  }

  void ResizeHost(int width, int height) override {
    TellHost("resize", std::to_string(width) + " " + std::to_string(height));
  }

  void DestroyHost() override {
    if (!host_) return;
    TellHost("destroy");
    // The host program ends by itself a while later; its monitor window is
    // gone at once.
    WaitUntil([&] { return Children().empty(); }, 10s);
    retired_.push_back(std::move(host_));
  }

  std::string NumberOfNoWindow() override { return "123456789"; }

  // Wine does not show what a process paints into a child of another
  // process's window (it paints to a surface no one presents), so inside the
  // host this checks what the host itself sees: its one child window, where
  // it lies and its size. The pixels are checked in the window of its own.
  std::string WaitForPreviewInHost(int width, int height) override {
    const std::string expected = std::string(kPreviewCaption) + "|0 0 " + std::to_string(width) + " " +
                                 std::to_string(height) + "|1\n";
    if (WaitUntil([&] { return Children() == expected; }, Patience())) return "";
    return "the host holds \"" + Children() + "\"";
  }

  void DestroyPreviewWindow() override {}

  std::string WaitForOwnWindow() override {
    if (!WaitUntil([&] { return (own_ = toolkit::testing::FindWindowByCaption(kPreviewCaption)) != 0; }, Patience())) {
      return "no window of its own";
    }
    std::string where = "nothing captured";
    WaitUntil(
        [&] {
          where = FindPicture(CaptureScreen());
          return where.empty();
        },
        Patience());
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) {
      CaptureScreen().SavePpm(std::string(folder) + "/wine_preview.ppm");
    }
    return where.empty() ? "" : "the still is not in the window: " + where;
  }

  // Keys go to the window under the pointer (there is no window manager).
  void MovePointerOverOwnWindow() override {
    toolkit::testing::RunCommand({"xdotool", "mousemove", "--window", std::to_string(own_), "20", "40"});
  }
  void PressKeyInOwnWindow() override {
    MovePointerOverOwnWindow();
    toolkit::testing::RunCommand({"xdotool", "key", "space"});
  }
  void CloseOwnWindow() override { toolkit::testing::SendCloseRequest(own_); }
  bool OwnWindowGone() override { return !toolkit::testing::CaptionShown(kPreviewCaption); }

  std::string Problems() override { return ""; }

 private:
  std::string HandleFile() const { return folder_.Root() + "/host-handle-" + std::to_string(hosts_); }

  void TellHost(const std::string& what, const std::string& text = "") const {
    std::ofstream(HandleFile() + "." + what) << text;
  }

  // The host's report of the windows inside its monitor window.
  std::string Children() const {
    std::ifstream file(HandleFile() + ".children");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  WineSession wine_{640, 480};
  toolkit::testing::WindowsProgramFolder folder_;
  std::unique_ptr<ChildProcess> host_;
  std::vector<std::unique_ptr<ChildProcess>> retired_;
  int hosts_ = 0;
  unsigned long own_ = 0;
};

}  // namespace

std::unique_ptr<PreviewDriver> MakePreviewDriver() { return std::make_unique<WineDriver>(); }

}  // namespace startup::testing
