// The show on an X server that resets when its last client leaves (started
// without -noreset, as xvfb-run, xinit and a kiosk's Xorg start theirs), on a
// busy machine: the show's first look at the server must never leave it
// without clients before the show's own window is up, or the server drops
// the window library's connection as it resets.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process and everything it starts from now on on one processor, with
// `count` threads spinning there: the show and the server get a third of it
// each, as on a machine whose cores are all busy.
class BusyProcessor {
 public:
  explicit BusyProcessor(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
      std::vector<int> cpus;
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpus[static_cast<size_t>(getpid()) % cpus.size()], &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    for (int i = 0; i < count; ++i) {
      spinners_.emplace_back([this] {
        while (!stop_) {
        }
      });
    }
  }
  ~BusyProcessor() {
    stop_ = true;
    for (auto& spinner : spinners_) spinner.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

TEST(ShowOnAResettingServerTest, EveryStartUnderLoadGetsItsWindowAndEndsOnSigterm) {
  toolkit::testing::TempFolder folder;
  const std::string binary = folder / "pelmora";
  fs::copy_file(PELMORA_BINARY, binary);
  const std::string errors = folder / "stderr.txt";
  BusyProcessor busy(2);
  toolkit::testing::XvfbServer xvfb(320, 240, {}, /*resets=*/true);
  constexpr int kStarts = 50;
  int failures = 0;
  for (int start = 0; start < kStarts; ++start) {
    ChildProcess show({binary, "/s"},
                      {{"SDL_AUDIODRIVER", "dummy"}, {"PELMORA_BACKEND", "x11"}, {"XSCREENSAVER_WINDOW", "\x7f<unset>"}},
                      "", errors);
    const bool up = toolkit::testing::WaitUntil(
        [&] { return show.WaitForExit(0ms) || toolkit::testing::CaptionShown("Pelmora_Main"); }, 30s);
    int status = -1;
    if (up && !show.Exited()) {
      show.Signal(SIGTERM);
      if (show.WaitForExit(30s)) status = show.ExitStatus();
    } else if (show.Exited()) {
      status = show.ExitStatus();
    }
    if (status != 0) {
      ++failures;
      ADD_FAILURE() << "start " << start + 1 << ": " << (up ? "" : "no window in 30 s; ") << "status " << status
                    << "; " << ReadWhole(errors);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << kStarts << " starts";
}

}  // namespace
