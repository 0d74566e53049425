// The Linux build's dialog: `pelmora /c` copied into a folder of its own, on
// an Xvfb of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <optional>
#include <thread>

#include "dialog/testing/dialog_driver.h"
#include "imaging/testing/wmf_child_faults.h"

// Xlib last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>

namespace dialog::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::WaitUntil;
using toolkit::testing::XvfbServer;

// The viewable top-level windows of the display other than `except`.
int OtherViewableWindows(unsigned long except) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  int viewable = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (children[i] != except && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable && attributes.width > 50) {
        ++viewable;
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return viewable;
}

class LinuxDriver final : public DialogDriver {
 public:
  LinuxDriver() {
    char pattern[] = "/tmp/pelmora-dialog-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    folder_ = pattern;
    fs::copy_file(PELMORA_BINARY, folder_ / "pelmora");
    fs::permissions(folder_ / "pelmora", fs::perms::owner_all);
    fs::create_directory(folder_ / "pictures");
  }
  ~LinuxDriver() override {
    dialog_.reset();
    // The dialog's standard error went to a file; a failing case shows it.
    if (const std::string errors = ErrorOutput(); !errors.empty()) std::cerr << errors;
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  const char* Name() const override { return "Linux"; }
  Limits Cannot() const override { return {}; }
  bool SystemColours() const override { return false; }
  fs::path Folder() const override { return folder_; }
  fs::path Pictures() const override { return folder_ / "pictures"; }
  std::string ProgramPath(const fs::path& path) const override { return path.string(); }

  void Open(const std::map<std::string, std::string>& scenarioEnvironment) override {
    const std::map<std::string, std::string> environment = InLanguage(scenarioEnvironment);
    // The program users install ignores the fault switch: a scenario that
    // sets it runs the test copy built with it.
    if (environment.count(imaging::kWmfChildFaultVariable) != 0 && !faultsCopy_) {
      fs::copy_file(PELMORA_FAULTS_BINARY, folder_ / "pelmora", fs::copy_options::overwrite_existing);
      faultsCopy_ = true;
    }
    for (int attempt = 1;; ++attempt) {
      dialog_ = std::make_unique<ChildProcess>(std::vector<std::string>{(folder_ / "pelmora").string(), "/c"},
                                               environment, "", Errors().string());
      const bool shown = WaitUntil(
          [&] { return (window_ = FindWindowByCaption(kCaption)) != 0 || dialog_->WaitForExit(0ms); }, 10s);
      // Xvfb servers that start at the same moment (parallel tests) can lose
      // the socket of one of them, and the dialog then cannot reach its
      // display ("Can't open display", status 1). A fresh server cures it.
      if (shown && window_ == 0 && dialog_->ExitStatus() == 1 && attempt < 3) {
        server_.reset();
        server_.emplace();
        continue;
      }
      ASSERT_NE(window_, 0u) << "the dialog "
                             << (dialog_->Exited() ? "ended with " + std::to_string(dialog_->ExitStatus()) : "runs")
                             << " on " << server_->Display();
      break;
    }
    // Drawn once the marble is in place over the black of a new window.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const Image shot = Shot();
          return shot.width == kClientWidth && shot.height == kClientHeight && IsMarble(shot.At(5, 300));
        },
        10s));
  }

  bool MessageShown() override { return WaitUntil([&] { return OtherViewableWindows(window_) == 1; }, 5s); }
  bool AcknowledgeMessage() override {
    PressKeys({"Return"});
    return WaitUntil([&] { return OtherViewableWindows(window_) == 0; }, 5s);
  }
  bool NoOtherWindow() override { return OtherViewableWindows(window_) == 0; }
  void StopXServer() override { server_.reset(); }
  std::string ErrorOutput() const override { return folder_.empty() ? "" : ReadBytes(Errors()); }

  void Choose(const std::string& title, const fs::path& path) override {
    const unsigned long chooser = ShownWindow(title, 10s);
    ASSERT_NE(chooser, 0u) << title;
    // Without a window manager nobody gives the chooser the keyboard: a click
    // into its empty file list does.
    std::this_thread::sleep_for(500ms);
    Xdotool({"mousemove", "--window", std::to_string(chooser), "450", "300", "click", "1"});
    std::this_thread::sleep_for(300ms);
    // A typed "/" opens the location field (and may be swallowed by it), so
    // the whole field is replaced by the path.
    Type("/");
    std::this_thread::sleep_for(500ms);
    PressKeys({"ctrl+a"});
    Type(path.string());
    std::this_thread::sleep_for(300ms);
    PressKeys({"Return"});
    // The chooser hides its window when it is done.
    ASSERT_TRUE(WaitUntil([&] { return !Viewable(chooser); }, 10s)) << title;
  }

 protected:
  std::chrono::milliseconds ExitLimit() const override { return 10s; }
  std::chrono::milliseconds ClickPause() const override { return 100ms; }

 private:
  fs::path Errors() const { return folder_ / "stderr.txt"; }

  std::optional<XvfbServer> server_{std::in_place};
  fs::path folder_;
  bool faultsCopy_ = false;  // folder_/pelmora is the test copy with the fault switch
};

}  // namespace

std::unique_ptr<DialogDriver> MakeDialogDriver() { return std::make_unique<LinuxDriver>(); }

}  // namespace dialog::testing
