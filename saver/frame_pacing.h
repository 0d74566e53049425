// The pace of the show. The motion of every frame (the glide, the slant, the
// wave phase) is a step per frame of a 60 Hz display, so a picture glides at
// the same speed of wall time on any machine and any refresh rate: each frame
// advances the show by the number of 60 Hz frames that really passed since the
// previous one, a fraction when the display is faster than 60 Hz. Where the
// display has no vsync to hold the loop back, the pacer also says how long to
// wait so that the loop draws no more than 60 frames a second.
#pragma once

#include <chrono>

namespace saver {

class FramePacer {
 public:
  using Duration = std::chrono::nanoseconds;

  static constexpr double kStepsPerSecond = 60.0;
  // Beyond this gap (a stalled or suspended process) the show does not jump
  // ahead: it resumes where it stood.
  static constexpr double kMaxStepsPerFrame = 30.0;

  // `minimumInterval` is the shortest time between two frames the loop should
  // draw: 1/60 s without vsync, a little less than the refresh period with it.
  explicit FramePacer(Duration minimumInterval = WithoutVsync());

  static Duration WithoutVsync();
  // A little under the refresh period, so that waiting never makes a frame
  // miss the display's own beat.
  static Duration WithVsync(int refreshRate);

  // Starts counting at `now`, as the first frame is drawn.
  void Start(Duration now);
  // The number of 60 Hz steps that passed since the previous call (or Start).
  double StepsSince(Duration now);
  // How long to wait, from `now`, before the next frame is due.
  Duration WaitBeforeNextFrame(Duration now) const;

 private:
  Duration minimumInterval_;
  Duration previous_{0};
  bool started_ = false;
};

}  // namespace saver
