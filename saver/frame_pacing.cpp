#include "saver/frame_pacing.h"

#include <algorithm>

namespace saver {

FramePacer::FramePacer(Duration minimumInterval) : minimumInterval_(minimumInterval) {}

FramePacer::Duration FramePacer::WithoutVsync() {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / kStepsPerSecond));
}

FramePacer::Duration FramePacer::WithVsync(int refreshRate) {
  const double rate = refreshRate > 0 ? refreshRate : kStepsPerSecond;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(0.9 / rate));
}

void FramePacer::Start(Duration now) {
  previous_ = now;
  started_ = true;
}

double FramePacer::StepsSince(Duration now) {
  if (!started_) {
    Start(now);
    return 0.0;
  }
  const double seconds = std::chrono::duration<double>(now - previous_).count();
  previous_ = now;
  if (seconds <= 0.0) return 0.0;
  const double steps = seconds * kStepsPerSecond;
  // A long gap is a stall, not motion the user should have seen.
  return steps > kMaxStepsPerFrame ? 1.0 : steps;
}

FramePacer::Duration FramePacer::WaitBeforeNextFrame(Duration now) const {
  if (!started_) return Duration{0};
  const Duration due = previous_ + minimumInterval_;
  return std::max(Duration{0}, due - now);
}

}  // namespace saver
