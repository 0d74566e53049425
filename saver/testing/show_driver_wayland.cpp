// The Linux build's show driver on Wayland: the built pelmora, in a folder
// of its own in /tmp with its settings beside it, on a headless sway of its
// own with one output of the screen's size (toolkit/testing/sway_session.h).
// Screenshots are grim's, keys wtype's, the pointer a virtual one of the
// compositor's seat. It cannot tell whether the pointer is drawn over a
// moving picture (the compositor's screenshots are taken one frame at a
// time): the Wayland show's own test looks at the pointer over a black
// output instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "saver/testing/show_driver.h"
#include "settings/settings.h"
#include "toolkit/testing/sway_session.h"

namespace saver::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::testing::Image;

constexpr uint32_t kBareOutput = 0x3F3F3F;  // sway's own background where no surface is
constexpr char kOutput[] = "HEADLESS-1";

class WaylandShowDriver final : public ShowDriver {
 public:
  WaylandShowDriver(int width, int height) : sway_(width, height) {
    char pattern[] = "/tmp/pelmora-wayland-scenario-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(Pictures());
    fs::copy_file(PELMORA_BINARY, root_ + "/pelmora");
    // The pointer from the top left corner on, so that its place is known.
    pointer_.Move(-100000, -100000);
  }
  ~WaylandShowDriver() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string SettingsFile() const override { return root_ + "/" + settings::kFileName; }
  std::string Pictures() const override { return root_ + "/pictures"; }
  std::string ProgramPath(const std::string& path) const override { return path; }

  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) override {
    std::vector<std::string> argv{root_ + "/pelmora"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> environment = sway_.Environment();
    environment["SDL_AUDIODRIVER"] = "dummy";
    // No X server to fall back on.
    environment["DISPLAY"] = "\x7f<unset>";
    auto child = std::make_unique<toolkit::testing::ChildProcess>(argv, environment);
    EXPECT_TRUE(toolkit::testing::WaitUntil([&] { return ShowWindowShown(); }, 10s))
        << "the show's surface did not cover the output";
    // Keys and the pointer reach the surface once the compositor has given
    // it the focus and the pointer's first report has set the show's
    // reference point.
    std::this_thread::sleep_for(300ms);
    return child;
  }
  std::chrono::milliseconds EndLimit() const override { return 3s; }
  std::chrono::milliseconds PointerLag() const override { return 0ms; }
  std::string ScreenshotPrefix() const override { return "wayland_show"; }
  // The output takes a new mode, as a user's display settings would give
  // it, and the compositor sizes the show's fullscreen surface anew.
  bool ChangeResolution(int width, int height) override {
    return sway_.Message({"output", kOutput, "mode", std::to_string(width) + "x" + std::to_string(height)}) == 0;
  }

  Image Screenshot() const override { return sway_.Screenshot(kOutput); }
  bool TypeKey(const std::string& keyName) override {
    const auto typing = toolkit::testing::TypeKey(keyName);
    return typing->WaitForExit(5s) && typing->ExitStatus() == 0;
  }
  bool Click() override {
    pointer_.Click();
    return pointer_.Ready();
  }
  bool MovePointerTo(int x, int y) override {
    pointer_.Move(x - x_, y - y_);
    x_ = x;
    y_ = y;
    return pointer_.Ready();
  }
  std::optional<bool> PointerVisible() const override { return std::nullopt; }
  // Covered to its corners once the surface is up; bare once it is gone
  // (the compositor repaints at its next frame).
  bool ShowWindowShown() const override {
    bool covered = false;
    toolkit::testing::WaitUntil(
        [&] {
          const Image shot = sway_.Screenshot(kOutput);
          if (shot.pixels.empty()) return false;
          covered = shot.At(0, 0) != kBareOutput && shot.At(shot.width - 1, shot.height - 1) != kBareOutput;
          return covered || shot.At(0, 0) == kBareOutput;
        },
        1s);
    return covered;
  }

 private:
  toolkit::testing::SwaySession sway_;
  toolkit::testing::VirtualPointer pointer_;
  int x_ = 0;
  int y_ = 0;
  std::string root_;
};

}  // namespace

std::unique_ptr<ShowDriver> MakeShowDriver(int width, int height) {
  return std::make_unique<WaylandShowDriver>(width, height);
}

}  // namespace saver::testing
