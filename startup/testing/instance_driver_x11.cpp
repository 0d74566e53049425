// The Linux build's one-instance driver: the program copied into a folder of
// its own, run on an Xvfb of the driver's; the caption window is an X window
// of the driver's own connection, named as window managers read names.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <filesystem>
#include <optional>

#include "startup/testing/instance_driver.h"
#include "toolkit/testing/temp_folder.h"

namespace startup::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;

class X11InstanceDriver final : public InstanceDriver {
 public:
  ~X11InstanceDriver() override { End(); }

  std::vector<std::string> Locales() const override { return {"C.UTF-8"}; }

  void Begin(const std::string& locale) override {
    End();
    locale_ = locale;
    server_.emplace();
    folder_.emplace();
    std::filesystem::copy_file(PELMORA_BINARY, *folder_ / "pelmora");
    folder_->Write("Pelmora.ini", "[Section]\r\n");
  }

  std::chrono::milliseconds Patience() const override { return 10s; }

  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments) override {
    std::vector<std::string> argv = {*folder_ / "pelmora"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(
        argv, std::map<std::string, std::string>{
                  {"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", server_->Display()}, {"LANG", locale_}});
  }

  bool OpenCaptionWindow(const std::string& caption) override {
    CloseCaptionWindow();
    display_ = XOpenDisplay(server_->Display().c_str());
    if (display_ == nullptr) return false;
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 40, 40, 0, 0, 0);
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XMapWindow(display_, window);
    XSync(display_, False);
    return toolkit::testing::WaitUntil([&] { return CaptionShown(caption); }, Patience());
  }

  void CloseCaptionWindow() override {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);  // its windows go with the connection
    display_ = nullptr;
  }

  bool CaptionShown(const std::string& caption) override { return toolkit::testing::CaptionShown(caption); }

 private:
  void End() {
    CloseCaptionWindow();
    folder_.reset();
    server_.reset();
  }

  std::string locale_;
  std::optional<toolkit::testing::XvfbServer> server_;
  std::optional<toolkit::testing::TempFolder> folder_;
  Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<InstanceDriver> MakeInstanceDriver() { return std::make_unique<X11InstanceDriver>(); }

}  // namespace startup::testing
