// The pace of the show. The motion of every frame (the glide, the slant, the
// wave phase) is a step per frame of a 60 Hz display, so a picture glides at
// the same speed of wall time on any machine and any refresh rate: each frame
// advances the show by the number of 60 Hz frames that really passed since the
// previous one, a fraction when the display is faster than 60 Hz.
//
// Frames start on a steady beat, counted from start to start: a frame that
// took 10 ms of a 16.7 ms beat waits the remaining 6.7 ms, one that took
// longer (or a present that blocked until the display's refresh) waits not at
// all, and a frame more than a whole beat late starts the beat afresh rather
// than rushing to catch up.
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

  // `interval` is the beat: 1/60 s where nothing else holds the loop back, a
  // little less than the refresh period where presenting waits for it.
  explicit FramePacer(Duration interval = WithoutVsync());

  static Duration WithoutVsync();
  // A little under the refresh period, so that waiting never makes a frame
  // miss the display's own beat.
  static Duration WithVsync(int refreshRate);
  // One frame per refresh of a display that refreshes `refreshHz` times a
  // second, where presenting does not wait for it (X11's images): a 30 Hz
  // monitor gets 30 frames a second, a 75 Hz one 75. The glide's speed is
  // the same at any rate (StepsSince). 1/60 s where the rate is unknown (0)
  // or past belief.
  static Duration AtRefresh(double refreshHz);
  // The refresh rate of a display mode as X's RandR describes it: its pixel
  // clock over the pixels of a whole frame, blanking included; an
  // interlaced mode shows a field at twice that rate, a double-scanned one
  // each line twice. 0 where the mode does not say.
  static double ModeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced,
                                bool doubleScan);

  // The first frame begins at `now`.
  void Start(Duration now);
  // A further frame begins at `now`: the beat moves on by one interval.
  void BeginFrame(Duration now);
  // The number of 60 Hz steps that passed since the previous call (or Start).
  double StepsSince(Duration now);
  // How long to wait, from `now`, before the next frame is due.
  Duration WaitBeforeNextFrame(Duration now) const;

 private:
  Duration interval_;
  Duration previous_{0};
  Duration nextFrame_{0};
  bool started_ = false;
};

}  // namespace saver
