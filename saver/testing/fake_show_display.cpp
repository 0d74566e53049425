/*
 * Runs a show entirely in memory and on a simulated clock. Input calls only append to one queue,
 * which the loop empties through TakeEvents, so an event queued from `onWait` is seen at the
 * loop's next take. Open must come before the pixel queries, as it makes the buffer they read.
 * Time stands still except in Wait.
 */
#include "saver/testing/fake_show_display.h"

namespace saver::testing {

class FakeShowDisplay::MemoryPresenter final : public toolkit::FramePresenter {
 public:
  toolkit::PixelFrame Frame() override { return {pixels.data(), width, height, width}; }
  bool Resize(int newWidth, int newHeight) override {
    width = newWidth;
    height = newHeight;
    // Every resize blacks the whole buffer and may move it, so a Frame taken earlier must not be
    // used afterwards.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
  }
  bool Present(const std::vector<toolkit::PixelRect>&) override {
    ++presented;
    return true;
  }
  bool WaitUntilShown(std::chrono::milliseconds) override { return true; }

  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  int presented = 0;
};

FakeShowDisplay::FakeShowDisplay(int width, int height) : width_(width), height_(height) {}
// Defined here because the unique_ptr needs the complete MemoryPresenter to delete it.
FakeShowDisplay::~FakeShowDisplay() = default;

std::function<std::chrono::nanoseconds()> FakeShowDisplay::Clock() {
  return [this] { return now_; };
}

void FakeShowDisplay::Key(int keyCode) {
  ShowEvent event{ShowEvent::Kind::kKey};
  event.keyCode = keyCode;
  Queue(event);
}

void FakeShowDisplay::Click() { Queue(ShowEvent{ShowEvent::Kind::kButton}); }

void FakeShowDisplay::MovePointer(int x, int y) {
  ShowEvent event{ShowEvent::Kind::kPointerMoved};
  event.x = x;
  event.y = y;
  Queue(event);
}

void FakeShowDisplay::End(int signal) {
  ShowEvent event{ShowEvent::Kind::kEnd};
  event.signal = signal;
  Queue(event);
}

void FakeShowDisplay::ResizeTo(int width, int height) {
  // Only the reported size changes here; the buffer, and so FrameWidth, keeps the old size until
  // the presenter's own Resize is called.
  width_ = width;
  height_ = height;
  ShowEvent event{ShowEvent::Kind::kResized};
  event.width = width;
  event.height = height;
  Queue(event);
}

int FakeShowDisplay::FrameWidth() const { return presenter_ ? presenter_->width : 0; }
int FakeShowDisplay::FrameHeight() const { return presenter_ ? presenter_->height : 0; }

uint32_t FakeShowDisplay::PixelAt(int x, int y) const {
  return presenter_->pixels[static_cast<size_t>(y) * static_cast<size_t>(presenter_->width) + static_cast<size_t>(x)];
}

std::optional<std::pair<int, int>> FakeShowDisplay::LitColumns(int y) const {
  std::optional<std::pair<int, int>> lit;
  for (int x = 0; x < FrameWidth(); ++x) {
    // The mask leaves the top byte out of the test. Dark gaps are spanned: lit pixels at columns 3
    // and 7 alone give {3, 7}.
    if ((PixelAt(x, y) & 0xFFFFFF) == 0) continue;
    if (!lit) lit = std::pair<int, int>{x, x};
    lit->second = x;
  }
  return lit;
}

bool FakeShowDisplay::AllBlack() const {
  for (int y = 0; y < FrameHeight(); ++y) {
    if (LitColumns(y)) return false;
  }
  return true;
}

bool FakeShowDisplay::Open() {
  if (!opens) return false;
  // Without `presents` Open still succeeds, but Presenter returns null.
  if (presents) {
    presenter_ = std::make_unique<MemoryPresenter>();
    presenter_->Resize(width_, height_);
  }
  return true;
}

toolkit::FramePresenter* FakeShowDisplay::Presenter() { return presenter_.get(); }

void FakeShowDisplay::TakeEvents(std::vector<ShowEvent>& events) {
  events.insert(events.end(), queued_.begin(), queued_.end());
  queued_.clear();
  if (presenter_) presentedFrames = presenter_->presented;
}

void FakeShowDisplay::Wait(std::chrono::nanoseconds wait) {
  ++waits;
  // The decoder runs on a real thread: what it was asked it answers before
  // the show's time moves on.
  if (settle) settle();
  now_ += wait;
  // Copied before `onWait`, so the script sees the current count.
  if (presenter_) presentedFrames = presenter_->presented;
  if (onWait) onWait(*this);
  // Reaching the limit exactly does not end the show; `timedOut` keeps the end event from being
  // queued twice.
  if (Elapsed() > limit && !timedOut) {
    timedOut = true;
    End();
  }
}

void FakeShowDisplay::Close(bool processEndsWithShow) { closedWithProcessEnding = processEndsWithShow; }

}  // namespace saver::testing
