#include "saver/testing/show_driver_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "imaging/testing/wmf_child_faults.h"
#include "settings/settings.h"

// Last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>

namespace saver::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

LinuxShowDriver::LinuxShowDriver(int width, int height, std::vector<std::string> xvfbArguments)
    : xvfb_(width, height, std::move(xvfbArguments)) {
  // xvfb_ is initialised before this body runs, so its server is there to connect to.
  if (Display* display = XOpenDisplay(nullptr)) {
    XSetWindowBackground(display, DefaultRootWindow(display), WhitePixel(display, DefaultScreen(display)));
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);
    held_ = display;
  }
  char pattern[] = "/tmp/pelmora-show-XXXXXX";
  root_ = mkdtemp(pattern);
  fs::create_directory(Pictures());
  fs::copy_file(PELMORA_BINARY, Binary());
}

LinuxShowDriver::~LinuxShowDriver() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
  // Runs before xvfb_ is destroyed, as members go after the destructor's body.
  if (held_ != nullptr) XCloseDisplay(static_cast<Display*>(held_));
}

std::string LinuxShowDriver::SettingsFile() const { return root_ + "/" + settings::kFileName; }

std::unique_ptr<toolkit::testing::ChildProcess> LinuxShowDriver::StartWith(
    const std::vector<std::string>& arguments, bool waitForWindow, const std::string& xscreensaverWindow,
    const std::map<std::string, std::string>& environment) {
  // The program users install ignores the fault switch: a show that sets it
  // runs the test copy built with it.
  if (environment.count(imaging::kWmfChildFaultVariable) != 0 && !faultsCopy_) {
    fs::copy_file(PELMORA_FAULTS_BINARY, Binary(), fs::copy_options::overwrite_existing);
    faultsCopy_ = true;
  }
  std::vector<std::string> argv{Binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> variables = environment;
  variables["SDL_AUDIODRIVER"] = "dummy";
  variables["XSCREENSAVER_WINDOW"] = xscreensaverWindow;
  auto child = std::make_unique<toolkit::testing::ChildProcess>(argv, variables);
  if (waitForWindow) {
    // Up when it has its caption and covers the white root.
    EXPECT_TRUE(toolkit::testing::WaitUntil(
        [] {
          if (!toolkit::testing::CaptionShown("Pelmora_Main")) return false;
          const toolkit::testing::Image shot = toolkit::testing::CaptureScreen();
          return !shot.pixels.empty() && shot.At(shot.width / 2, shot.height / 2) != 0xFFFFFF &&
                 shot.At(0, 0) != 0xFFFFFF;
        },
        10s))
        << "the saver window did not appear";
  }
  return child;
}

std::unique_ptr<toolkit::testing::ChildProcess> LinuxShowDriver::Start(const std::vector<std::string>& arguments) {
  auto child = StartWith(arguments);
  // Input reaches the window once the server has mapped it and the
  // pointer's first movement report has set the show's reference point.
  std::this_thread::sleep_for(300ms);
  return child;
}

std::unique_ptr<ShowDriver> MakeShowDriver(int width, int height) {
  return std::make_unique<LinuxShowDriver>(width, height);
}

}  // namespace saver::testing
