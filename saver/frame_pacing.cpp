#include "saver/frame_pacing.h"

#include <algorithm>

namespace saver {

FramePacer::FramePacer(Duration interval) : interval_(interval) {}

FramePacer::Duration FramePacer::WithoutVsync() {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / kStepsPerSecond));
}

FramePacer::Duration FramePacer::WithVsync(int refreshRate) {
  const double rate = refreshRate > 0 ? refreshRate : kStepsPerSecond;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(0.9 / rate));
}

FramePacer::Duration FramePacer::AtRefresh(double refreshHz) {
  // Below 10 Hz the glide would judder into steps; above 500 Hz no monitor
  // is known: a rate that says so is a driver's mistake.
  if (!(refreshHz >= 10.0 && refreshHz <= 500.0)) return WithoutVsync();
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / refreshHz));
}

double FramePacer::ModeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced,
                                   bool doubleScan) {
  if (dotClock == 0 || hTotal == 0 || vTotal == 0) return 0.0;
  double lines = static_cast<double>(vTotal);
  if (doubleScan) lines *= 2.0;
  if (interlaced) lines /= 2.0;
  return static_cast<double>(dotClock) / (static_cast<double>(hTotal) * lines);
}

void FramePacer::Start(Duration now) {
  previous_ = now;
  nextFrame_ = now + interval_;
  started_ = true;
}

void FramePacer::BeginFrame(Duration now) {
  if (!started_) {
    Start(now);
    return;
  }
  // Late by less than a beat: the next frame keeps to the beat and comes a
  // little sooner. Later than that, the beat starts again from here.
  nextFrame_ = now - nextFrame_ < interval_ ? nextFrame_ + interval_ : now + interval_;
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
  return std::max(Duration{0}, nextFrame_ - now);
}

}  // namespace saver
