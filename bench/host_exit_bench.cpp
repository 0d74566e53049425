// The exit race of a screen-saver host, many times over: the show runs in a
// full-HD host window, gets SIGTERM, and the window is destroyed 0 to 30 ms
// later, as XScreenSaver does it. Every run must end with status 0 and soon;
// a run that has not ended after 2 s counts as a hang (the host never sends
// SIGKILL) and is killed.
//
// Usage: host_exit_bench [runs, default 60] [photos]
// With "photos" the show has three 4000 x 3000 JPEG photos instead of one
// small picture, so that the signal often comes while the next one decodes.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "saver/testing/host_testing.h"
#include "toolkit/testing/x_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  toolkit::testing::XvfbServer xvfb(1920, 1080);
  const bool photos = argc > 2 && std::string(argv[2]) == "photos";
  saver::testing::HostedShowFolder folder(photos ? saver::testing::HostedShowFolder::Pictures::kPhotos
                                                 : saver::testing::HostedShowFolder::Pictures::kStripes);
  std::mt19937 random(std::random_device{}());
  std::vector<double> exitMs;
  int hangs = 0;
  int badStatus = 0;
  int noPicture = 0;
  for (int run = 0; run < runs; ++run) {
    const int destroyAfterMs = static_cast<int>(random() % 31);
    saver::testing::ForeignWindow host(1920, 1080);
    auto show = saver::testing::StartShow(folder, {"--root"}, host.HexId());
    if (!saver::testing::WaitForPicture(host.Id())) ++noPicture;
    // Somewhere in the show's frame, not always at its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    const auto signalled = Clock::now();
    show->Signal(SIGTERM);
    // Watched while the window still stands, too: the end may come first.
    const auto destroyAt = signalled + std::chrono::milliseconds(destroyAfterMs);
    bool ended = false;
    while (!ended && Clock::now() < destroyAt) ended = show->WaitForExit(0ms);
    const auto endedBefore = Clock::now();
    host.Destroy();
    if (!ended) ended = show->WaitForExit(2s);
    const double ms =
        std::chrono::duration<double, std::milli>((ended && endedBefore < destroyAt ? endedBefore : Clock::now()) -
                                                  signalled)
            .count();
    if (!ended) {
      ++hangs;
      std::printf("run %2d: window gone after %2d ms: HANG, killed\n", run + 1, destroyAfterMs);
      continue;
    }
    exitMs.push_back(ms);
    // A hosted show ends on the host's SIGTERM by that signal.
    if (show->ExitStatus() != 128 + SIGTERM) ++badStatus;
    std::printf("run %2d: window gone after %2d ms: ended after %5.1f ms, status %d\n", run + 1, destroyAfterMs, ms,
                show->ExitStatus());
  }
  std::printf("\n%d runs at 1920 x 1080 with %s: %d hangs, %d not ended by SIGTERM, %d without a picture\n",
              runs, photos ? "4000 x 3000 photos" : "a small picture", hangs, badStatus, noPicture);
  std::printf("time from SIGTERM to the end (5 ms polling): median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
              Percentile(exitMs, 0.5), Percentile(exitMs, 0.95), Percentile(exitMs, 1.0));
  const bool good = hangs == 0 && badStatus == 0 && Percentile(exitMs, 1.0) <= 100.0;
  std::printf("%s\n", good ? "PASS: every run ended with status 0 within 100 ms" : "FAIL");
  return good ? 0 : 1;
}
