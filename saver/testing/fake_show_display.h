// A window system of the test's own for the show loop: a window of a set
// size whose frames land in memory, events the test queues, and a clock of
// its own that each wait moves on by exactly what the loop asked for, once
// `settle` has returned (the test waits there for the decode thread, so
// that no decode is ever late by the real clock). A test
// scripts the show through `onWait`, called after every wait: it looks at
// the frame, queues input or a resize, and the loop answers as it would on a
// screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "saver/show_display.h"

namespace saver::testing {

class FakeShowDisplay final : public ShowDisplay {
 public:
  FakeShowDisplay(int width, int height);
  ~FakeShowDisplay() override;

  // What the test sets before the show.
  bool opens = true;    // Open succeeds
  bool hosted = false;  // input is a host's
  bool presents = true; // a pixel buffer can be made
  // Called after each wait; the show ends at the latest when the clock has
  // run `limit` past its start (then timedOut is set).
  std::function<void(FakeShowDisplay&)> onWait;
  // Called at the start of each wait, before the clock moves on.
  std::function<void()> settle;
  std::chrono::nanoseconds limit = std::chrono::minutes(10);
  // The beat the display asks for (that of its monitor's refresh).
  std::chrono::nanoseconds frameInterval = FramePacer::WithoutVsync();

  // The show's clock, for ShowLoopOptions.
  std::function<std::chrono::nanoseconds()> Clock();
  std::chrono::nanoseconds Elapsed() const { return now_ - start_; }

  // Queued for the loop's next TakeEvents.
  void Queue(const ShowEvent& event) { queued_.push_back(event); }
  void Key(int keyCode);
  void Click();
  void MovePointer(int x, int y);
  void End(int signal = 0);
  // The window takes a new size, as a window system reports it.
  void ResizeTo(int width, int height);

  // What the loop did.
  int presentedFrames = 0;
  int waits = 0;
  bool timedOut = false;
  std::optional<bool> closedWithProcessEnding;
  // The presenter's buffer as the screen last took it.
  int FrameWidth() const;
  int FrameHeight() const;
  uint32_t PixelAt(int x, int y) const;
  // The leftmost and rightmost column of row `y` that is not black; nullopt
  // for an all-black row.
  std::optional<std::pair<int, int>> LitColumns(int y) const;
  bool AllBlack() const;

  bool Open() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Hosted() const override { return hosted; }
  toolkit::FramePresenter* Presenter() override;
  void TakeEvents(std::vector<ShowEvent>& events) override;
  void Wait(std::chrono::nanoseconds limit) override;
  void Close(bool processEndsWithShow) override;
  std::chrono::nanoseconds FrameInterval() const override { return frameInterval; }

 private:
  class MemoryPresenter;
  int width_;
  int height_;
  std::chrono::nanoseconds start_{std::chrono::hours(1)};
  std::chrono::nanoseconds now_ = start_;
  std::vector<ShowEvent> queued_;
  std::unique_ptr<MemoryPresenter> presenter_;
};

}  // namespace saver::testing
