/*
 * Turns the std::system_error of a refused thread into a false result, which a process-wide
 * counter can also force.
 */
#include "toolkit/thread_start.h"

#include <atomic>
#include <system_error>

namespace toolkit {
namespace {

// A count rather than a flag, so overlapping refusals last until the final one ends.
std::atomic<int> refusals{0};

}  // namespace

bool TryStartThread(std::thread& thread, std::function<void()> work) {
  if (refusals.load() > 0) return false;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace toolkit

namespace toolkit::testing {

RefuseThreadStarts::RefuseThreadStarts() { ++refusals; }
RefuseThreadStarts::~RefuseThreadStarts() { --refusals; }

}  // namespace toolkit::testing
