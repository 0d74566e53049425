// Runs a step that the code under test might never finish (an open of a FIFO,
// a read of /dev/zero) in a child process, so that the test ends either way.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace toolkit::testing {

// True when `step` returned true in a child process within `timeout`; the
// child is killed when it takes longer. Call it before the test starts any
// thread of its own.
template <typename Step>
bool FinishesWithin(std::chrono::milliseconds timeout, Step step) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(step() ? 0 : 1);
  if (child < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace toolkit::testing
