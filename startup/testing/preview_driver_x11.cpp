// The preview scenarios' driver for the Linux build: the program itself on an
// Xvfb of its own, host windows made here with Xlib (of the screen's depth, or
// of 32 bits with alpha as composited desktops give them), screenshots of the
// host compared exactly with the decoded still.
#include "startup/testing/preview_driver.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "startup/preview_window.h"
#include "toolkit/testing/temp_folder.h"

// Xlib last: its macros (None, Bool) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace startup::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::WaitUntil;

// The host's own colour: wherever it still shows, the preview window does
// not cover the host.
constexpr unsigned long kHostGreen = 0x00FF00;

// An X error in the driver's own requests is a failure of the test, not the
// end of the test program (Xlib's default).
int g_xErrors = 0;
std::string g_firstXError;
int CountXError(Display*, XErrorEvent* error) {
  if (g_xErrors++ == 0) {
    g_firstXError = "X error " + std::to_string(error->error_code) + " in request " +
                    std::to_string(error->request_code);
  }
  return 0;
}

class X11Driver final : public PreviewDriver {
 public:
  X11Driver() {
    g_xErrors = 0;
    g_firstXError.clear();
    XSetErrorHandler(CountXError);
    display_ = XOpenDisplay(server_.Display().c_str());
  }
  ~X11Driver() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  std::string Cannot(Ability) const override { return ""; }
  std::chrono::milliseconds Patience() const override { return 5s; }

  std::unique_ptr<ChildProcess> StartPreview(const std::vector<std::string>& arguments, Start start) override {
    std::string binary = PELMORA_BINARY;
    if (start == Start::kUnreadableSettings) {
      // A copy of the program beside a FIFO nobody writes to as its
      // settings file.
      binary = folder_ / "pelmora";
      std::filesystem::copy_file(PELMORA_BINARY, binary, std::filesystem::copy_options::overwrite_existing);
      ::mkfifo((folder_ / "Pelmora.ini").c_str(), 0644);
    }
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string display = start == Start::kNoDisplay ? DisplayNobodyServes() : server_.Display();
    return std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{{"DISPLAY", display}});
  }

  std::string MakeHost(int width, int height, int depth) override {
    if (host_ != 0) DestroyHost();
    if (display_ == nullptr) return "";
    XVisualInfo visual{};
    if (XMatchVisualInfo(display_, DefaultScreen(display_), depth, TrueColor, &visual) == 0) return "";
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(display_, DefaultRootWindow(display_), visual.visual, AllocNone);
    set.background_pixel = depth == 32 ? 0xFF000000 | kHostGreen : kHostGreen;
    set.border_pixel = 0;
    host_ = XCreateWindow(display_, DefaultRootWindow(display_), 20, 30, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, depth, InputOutput, visual.visual,
                          CWColormap | CWBackPixel | CWBorderPixel, &set);
    hostDepth_ = depth;
    XMapWindow(display_, host_);
    XSync(display_, False);
    return std::to_string(host_);
  }

  void ResizeHost(int width, int height) override {
    XResizeWindow(display_, host_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }

  void DestroyHost() override {
    if (host_ == 0) return;
    XDestroyWindow(display_, host_);
    XSync(display_, False);
    host_ = 0;
  }

  std::string NumberOfNoWindow() override {
    // An id that was a window and is no longer.
    const std::string number = MakeHost(50, 50, 24);
    DestroyHost();
    return number;
  }

  std::string WaitForPreviewInHost(int width, int height) override {
    if (auto difference = WaitForStill(host_, width, height); !difference.empty()) return difference;
    const auto children = Children();
    if (children.size() != 1) return std::to_string(children.size()) + " windows in the host";
    if (hostDepth_ == 32) {
      // Opaque inside the picture and on the black beyond it.
      XImage* shot = XGetImage(display_, host_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AllPlanes, ZPixmap);
      if (shot == nullptr) return "no image of the host";
      const bool opaque = XGetPixel(shot, 10, 10) >> 24 == 0xFF && XGetPixel(shot, width - 1, height - 1) >> 24 == 0xFF;
      XDestroyImage(shot);
      if (!opaque) return "the picture is not opaque in a host with alpha";
    }
    return "";
  }

  void DestroyPreviewWindow() override {
    for (const Window child : Children()) XDestroyWindow(display_, child);
    XSync(display_, False);
  }

  std::string WaitForOwnWindow() override {
    // The caption is set before the window is mapped; a screenshot of a
    // window not yet mapped is an X error (BadMatch), so wait for it to show.
    own_ = 0;
    if (!WaitUntil(
            [&] {
              own_ = toolkit::testing::FindWindowByCaption(kPreviewCaption);
              return own_ != 0 && Viewable(own_);
            },
            Patience())) {
      return "no window of its own";
    }
    return WaitForStill(own_, kPreviewWidth, kPreviewHeight);
  }

  void MovePointerOverOwnWindow() override {
    toolkit::testing::RunCommand({"xdotool", "mousemove", "--window", std::to_string(own_), "20", "40"});
  }
  void PressKeyInOwnWindow() override {
    toolkit::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(own_), "key", "a"});
  }
  void CloseOwnWindow() override { toolkit::testing::SendCloseRequest(own_); }
  bool OwnWindowGone() override { return !toolkit::testing::CaptionShown(kPreviewCaption); }

  std::string Problems() override {
    if (display_ == nullptr) return "no display " + server_.Display();
    XSync(display_, False);
    return g_firstXError;
  }

 private:
  // A display number no X server on this machine listens on (other tests
  // start servers of their own side by side with this one).
  static std::string DisplayNobodyServes() {
    for (int number = 4711; number < 9999; ++number) {
      const std::string n = std::to_string(number);
      if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
        return ":" + n;
      }
    }
    return ":9999";
  }

  // Waits until `window` shows the still as it must at width x height; the
  // first wrong pixel when it does not.
  std::string WaitForStill(Window window, int width, int height) {
    const auto expected = ExpectedPreview(width, height);
    std::string difference;
    WaitUntil(
        [&] {
          difference = FirstDifference(CaptureScreen(window), expected, width, height);
          return difference.empty();
        },
        Patience());
    return difference;
  }

  std::vector<Window> Children() {
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (host_ != 0 && XQueryTree(display_, host_, &root, &parent, &children, &count) != 0) {
      found.assign(children, children + count);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  toolkit::testing::XvfbServer server_{640, 480};
  toolkit::testing::TempFolder folder_;
  Display* display_ = nullptr;
  Window host_ = 0;
  int hostDepth_ = 24;
  Window own_ = 0;
};

}  // namespace

std::unique_ptr<PreviewDriver> MakePreviewDriver() { return std::make_unique<X11Driver>(); }

}  // namespace startup::testing
