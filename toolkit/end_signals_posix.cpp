/*
 * Turns SIGTERM and SIGINT into a flag, which callers read, and a pipe byte, which cuts a poll
 * short. No wait clears either, so every later wait returns at once until CatchEndSignals resets
 * both.
 */
#include "toolkit/end_signals_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace toolkit {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;
// The pipe's ends; made once, for the life of the process.
int wakePipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  // Set before the write, so whoever the byte wakes finds the signal number here.
  caughtSignal = signal;
  const int saved = errno;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    static_cast<void>(write(wakePipe[1], &byte, 1));
  }
  errno = saved;
}

}  // namespace

void CatchEndSignals() {
  // Without a pipe both ends stay -1: the handler skips its write and poll ignores the entry.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  caughtSignal = 0;
  // What an earlier show's signal left.
  char drained[16];
  while (wakePipe[0] >= 0 && read(wakePipe[0], drained, sizeof drained) > 0) {
  }
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int CaughtEndSignal() { return caughtSignal; }

Wake WaitReadableOrEndSignal(int fd, std::chrono::milliseconds limit) {
  if (caughtSignal != 0) return Wake::kSignal;
  // The pipe first: a signal is answered before anything else.
  pollfd watch[2] = {{wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
  // A negative timeout would make poll wait without end; a limit of 90000 ms gives kTimedOut after
  // 60000.
  const int timeout = static_cast<int>(std::clamp<int64_t>(limit.count(), 0, 60000));
  const int ready = poll(watch, 2, timeout);
  if (caughtSignal != 0 || (ready > 0 && (watch[0].revents & POLLIN) != 0)) return Wake::kSignal;
  if (ready < 0) return errno == EINTR ? Wake::kTimedOut : Wake::kHungUp;
  if (ready == 0) return Wake::kTimedOut;
  // Tested before POLLHUP, so data left by a closed peer is still read.
  if ((watch[1].revents & POLLIN) != 0) return Wake::kReadable;
  return (watch[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? Wake::kHungUp : Wake::kTimedOut;
}

}  // namespace toolkit
