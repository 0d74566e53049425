#include "toolkit/end_signals_posix.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace toolkit {
namespace {

using namespace std::chrono_literals;

class EndSignalsTest : public ::testing::Test {
 protected:
  EndSignalsTest() {
    CatchEndSignals();
    EXPECT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
  }
  ~EndSignalsTest() override {
    close(pipe_[0]);
    close(pipe_[1]);
    // What a test caught is not the next one's.
    CatchEndSignals();
  }
  int pipe_[2] = {-1, -1};
};

TEST_F(EndSignalsTest, AWaitEndsWithWhatComesFirst) {
  EXPECT_EQ(WaitReadableOrEndSignal(pipe_[0], 30ms), Wake::kTimedOut);
  ASSERT_EQ(write(pipe_[1], "x", 1), 1);
  EXPECT_EQ(WaitReadableOrEndSignal(pipe_[0], 10s), Wake::kReadable);
  close(pipe_[1]);
  pipe_[1] = -1;
  char byte = 0;
  ASSERT_EQ(read(pipe_[0], &byte, 1), 1);
  // Nothing more will come: a hang-up (a pipe's end reads as readable EOF).
  const Wake gone = WaitReadableOrEndSignal(pipe_[0], 10s);
  EXPECT_TRUE(gone == Wake::kHungUp || gone == Wake::kReadable);
  EXPECT_EQ(CaughtEndSignal(), 0);
}

TEST_F(EndSignalsTest, ASignalEndsEveryWaitFromThenOnAndAFreshCatchForgetsIt) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    CatchEndSignals();
    // Caught while another thread waits: the wait ends at once, not at its
    // limit.
    std::thread sender([signal] {
      std::this_thread::sleep_for(50ms);
      kill(getpid(), signal);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitReadableOrEndSignal(pipe_[0], 30s), Wake::kSignal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    sender.join();
    EXPECT_EQ(CaughtEndSignal(), signal);
    // Already caught: a later wait does not sleep at all, nor one on no
    // descriptor.
    EXPECT_EQ(WaitReadableOrEndSignal(pipe_[0], 30s), Wake::kSignal);
    EXPECT_EQ(WaitReadableOrEndSignal(-1, 30s), Wake::kSignal);
    CatchEndSignals();
    EXPECT_EQ(CaughtEndSignal(), 0);
    EXPECT_EQ(WaitReadableOrEndSignal(pipe_[0], 10ms), Wake::kTimedOut);
  }
}

}  // namespace
}  // namespace toolkit
