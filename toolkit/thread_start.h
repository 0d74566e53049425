// Starting a thread where the system may refuse one. Under a low process
// limit (`ulimit -u`, `prlimit --nproc`), or without memory for a stack,
// std::thread's constructor throws; the program then does the thread's work
// on the calling thread instead of ending.
#pragma once

#include <functional>
#include <thread>

namespace toolkit {

// Starts `work` on a new thread kept in `thread`; false when no thread could
// start (then `work` has not run and `thread` is as it was).
bool TryStartThread(std::thread& thread, std::function<void()> work);

}  // namespace toolkit

namespace toolkit::testing {

// While a refusal lives, every TryStartThread of the process fails as under
// a process limit.
class RefuseThreadStarts {
 public:
  RefuseThreadStarts();
  ~RefuseThreadStarts();
  RefuseThreadStarts(const RefuseThreadStarts&) = delete;
  RefuseThreadStarts& operator=(const RefuseThreadStarts&) = delete;
};

}  // namespace toolkit::testing
