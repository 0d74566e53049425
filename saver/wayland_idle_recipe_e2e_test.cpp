// README's way of making the show the screen saver of a wlroots compositor,
// run for real on a headless sway: swayidle starts the show at idle, swaylock
// locks the screen at a later timeout while the show still runs, and the
// first key ends the show and leaves the lock in place; there is never more
// than one show.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "saver/testing/show_driver.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"
#include "toolkit/testing/sway_session.h"
#include "toolkit/testing/x_session.h"

namespace saver {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::Image;
using toolkit::testing::SwaySession;

constexpr uint32_t kBareOutput = 0x3F3F3F;  // sway's own background where no surface is
constexpr uint32_t kLockColour = 0x00FF00;  // swaylock -c 00ff00, -u: no ring drawn as keys come

// The program in a folder of its own, with its settings and a picture.
class ProgramFolder final : public testing::ShowDriver {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/pelmora-idle-recipe-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    std::filesystem::create_directory(Pictures());
    std::filesystem::copy_file(PELMORA_BINARY, Binary());
  }
  ~ProgramFolder() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Binary() const { return root_ + "/pelmora"; }
  std::string SettingsFile() const override { return root_ + "/" + settings::kFileName; }
  std::string Pictures() const override { return root_ + "/pictures"; }
  std::string ProgramPath(const std::string& path) const override { return path; }
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>&) override { return nullptr; }
  std::chrono::milliseconds EndLimit() const override { return 3s; }
  std::chrono::milliseconds PointerLag() const override { return 0ms; }
  std::string ScreenshotPrefix() const override { return "idle"; }
  bool ChangeResolution(int, int) override { return false; }

 private:
  std::string root_;
};

// The processes whose command line is exactly `command` (arguments joined by
// blanks), as pkill -x -f finds them.
int CountProcesses(const std::string& command) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    // A process may end while it is read: the read then fails, and it counts no more.
    std::string line;
    try {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      line.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
      continue;
    }
    if (line.empty()) continue;
    if (line.back() == '\0') line.pop_back();
    std::replace(line.begin(), line.end(), '\0', ' ');
    count += line == command;
  }
  return count;
}

bool AnyPicture(const Image& shot) {
  return std::any_of(shot.pixels.begin(), shot.pixels.end(),
                     [](uint32_t p) { return Lit(p) && p != kBareOutput && p != kLockColour; });
}
bool AllLock(const Image& shot) {
  return !shot.pixels.empty() &&
         std::all_of(shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return p == kLockColour; });
}

TEST(WaylandIdleRecipe, TheShowAtIdleTheLockOverItLaterAndAKeyEndsTheShowLeavingTheLock) {
  SwaySession sway(320, 240);
  ASSERT_TRUE(sway.Running());
  ProgramFolder folder;
  folder.WriteSettings(10, 0, 0);
  folder.AddStripedPicture("stripes.bmp");
  const std::string show = folder.Binary() + " /s";
  // README's line, with the program's path and short timeouts.
  std::map<std::string, std::string> environment = sway.Environment();
  environment["SDL_AUDIODRIVER"] = "dummy";
  environment["DISPLAY"] = "";
  const std::string errors = std::filesystem::path(folder.Pictures()).parent_path() / "idle-errors.txt";
  ChildProcess idle({"swayidle", "timeout", "1", show, "resume", "pkill -x -f '" + show + "'", "timeout", "4",
                     "swaylock -f -u -c 00ff00"},
                    environment, "", errors);

  int mostShows = 0;
  const auto shows = [&] {
    const int now = CountProcesses(show);
    mostShows = std::max(mostShows, now);
    return now;
  };
  Image shot;
  ASSERT_TRUE(toolkit::testing::WaitUntil(
      [&] {
        shows();
        shot = sway.Screenshot("HEADLESS-1");
        return AnyPicture(shot);
      },
      15s))
      << "no show at idle";
  // Still idle: the lock comes over the running show.
  ASSERT_TRUE(toolkit::testing::WaitUntil(
      [&] {
        shows();
        shot = sway.Screenshot("HEADLESS-1");
        return AllLock(shot);
      },
      15s))
      << "no lock while the show runs";
  EXPECT_EQ(shows(), 1) << "the show does not run under the lock";
  // swaylock -f goes on in a child of its own once the screen is locked.
  EXPECT_GE(CountProcesses("swaylock -f -u -c 00ff00"), 1);

  // The first key: the show ends, the lock stays.
  auto key = toolkit::testing::TypeKey("a");
  EXPECT_TRUE(toolkit::testing::WaitUntil([&] { return shows() == 0; }, 10s)) << "the key left the show running";
  key->WaitForExit(5s);
  EXPECT_TRUE(AllLock(sway.Screenshot("HEADLESS-1"))) << "the lock went with the show";
  EXPECT_GE(CountProcesses("swaylock -f -u -c 00ff00"), 1) << "the lock ended";
  EXPECT_EQ(mostShows, 1) << "more than one show at a time";
}

}  // namespace
}  // namespace saver
