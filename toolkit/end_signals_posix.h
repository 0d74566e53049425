// The end signals of a show on Linux: SIGTERM (a screen-saver host or an idle
// daemon ends its display mode by it) and SIGINT are caught instead of ending
// the process, and every wait of the show wakes at once when one comes. The
// handler writes a byte into a pipe, and a wait polls the pipe beside the
// window system's own descriptor, so that a signal that comes between a
// check and a wait is never slept through. One pipe serves every shell (X11,
// Wayland) and every show of the process.
//
// Threads: Catch and the waits on the show's one thread; the handler may run
// on any.
#pragma once

#include <chrono>

namespace toolkit {

// Catches SIGTERM and SIGINT from now on, forgetting what an earlier show
// caught.
void CatchEndSignals();

// The end signal caught since CatchEndSignals, 0 while none came.
int CaughtEndSignal();

enum class Wake {
  kReadable,  // `fd` has something to read
  kTimedOut,
  kSignal,    // an end signal came (or had come already)
  kHungUp,    // `fd` has nothing to read and never will (closed, broken)
};

// Waits at most `limit` until `fd` is readable or an end signal is caught;
// `fd` < 0 waits for the signal alone.
Wake WaitReadableOrEndSignal(int fd, std::chrono::milliseconds limit);

}  // namespace toolkit
