#include "toolkit/frame_presenter_wayland.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "toolkit/wayland_scale.h"
#include "viewporter-client-protocol.h"

namespace toolkit::wayland {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Buffers one surface may have: two alternate; a third and fourth are made
// only while the compositor still holds the others.
constexpr size_t kMostBuffers = 4;
// How many frames of damage are kept to bring an older buffer up to date.
constexpr size_t kDamageHistory = kMostBuffers;
// Beyond this many rectangles owed to the compositor (frames that found no
// free buffer), the whole surface is damaged instead.
constexpr size_t kMostUndamaged = 64;
// The longest a frame waits for the compositor to call back for the last one
// where the output names no refresh rate: a frame at 60 Hz, and a little.
// Where it does, half a period more than its period.
constexpr auto kFrameCallbackLimit = 20ms;

// The picture's pixel buffer.
class ShmPresenter final : public PicturePresenter {
 public:
  explicit ShmPresenter(PictureHost& screens) : screens_(screens) {}
  ~ShmPresenter() override { DropCallback(); }

  PixelFrame Frame() override {
    return PixelFrame{memory_.empty() ? nullptr : memory_.data(), width_, height_, width_};
  }

  bool Resize(int width, int height) override {
    buffers_.clear();
    history_.clear();
    undamaged_.clear();
    memory_.clear();
    width_ = 0;
    height_ = 0;
    if (width <= 0 || height <= 0) return false;
    try {
      memory_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    width_ = width;
    height_ = height;
    // What is in memory has been shown by no buffer yet.
    history_.push_back({PixelRect{0, 0, width, height}});
    ++frame_;
    return true;
  }

  bool Present(const std::vector<PixelRect>& changed) override {
    if (memory_.empty() || screens_.Lost()) return false;
    ++frame_;
    history_.push_back(Clipped(changed));
    while (history_.size() > kDamageHistory) history_.pop_front();
    // What changed since the surface last took a frame: a frame that found
    // no buffer still owes the compositor its damage.
    const std::vector<PixelRect>& latest = history_.back();
    undamaged_.insert(undamaged_.end(), latest.begin(), latest.end());
    if (undamaged_.size() > kMostUndamaged) undamaged_.assign(1, PixelRect{0, 0, width_, height_});
    pending_ = true;
    // A picture on no surface yet (its output just went), or on one the
    // compositor has not configured yet: the frame waits, and the surface
    // is drawn afresh once configured.
    const PictureTarget* target = screens_.Picture();
    if (target == nullptr || target->surface == nullptr || !target->configured) return true;
    // Every buffer still the compositor's (it is busy, or stopped): the
    // frame waits in memory, and the first buffer that comes back takes the
    // newest one. A stall of any length is no failure.
    ShowPending();
    // Still pending with room for another buffer: none could be made.
    if (pending_ && buffers_.size() < kMostBuffers) return false;
    return !screens_.Lost();
  }

  void ShowPending() override {
    PictureTarget* target = screens_.Picture();
    if (!pending_ || target == nullptr || target->surface == nullptr || !target->configured || memory_.empty() ||
        screens_.Lost()) {
      return;
    }
    ShmBuffer* buffer = FreeBuffer();
    if (buffer == nullptr) return;
    pending_ = false;
    BringUpToDate(*buffer);
    const bool whole = !target->presented || target->wholeFrames > 0;
    target->presented = true;
    if (target->wholeFrames > 0) --target->wholeFrames;
    SetScale(*target);
    wl_surface_attach(target->surface, buffer->Buffer(), 0, 0);
    if (whole) {
      Damage(*target, PixelRect{0, 0, width_, height_});
    } else {
      for (const PixelRect& rect : undamaged_) Damage(*target, rect);
    }
    undamaged_.clear();
    DropCallback();
    callback_ = wl_surface_frame(target->surface);
    wl_callback_add_listener(callback_, &kCallbackListener, this);
    wl_surface_commit(target->surface);
    buffer->SetBusy();
    presentedAt_ = Clock::now();
    wl_display_flush(WaylandDisplay());
  }

  bool WaitUntilShown(std::chrono::milliseconds limit) override {
    const auto start = Clock::now();
    const auto end = start + limit;
    // The compositor's call for the next frame, for at most a frame's time
    // after the last one went: it paces the show where it calls, and a
    // compositor that has stopped calling (an output hidden) does not.
    const auto callbackEnd = std::min(end, presentedAt_ + CallbackLimit());
    while (callback_ != nullptr && !screens_.Lost()) {
      const auto now = Clock::now();
      if (now >= callbackEnd) break;
      if (!screens_.Pump(std::chrono::ceil<std::chrono::milliseconds>(callbackEnd - now))) return false;
    }
    // A buffer to draw the next frame in: one the compositor has let go, or
    // room for another.
    while (!HasFreeBuffer() && !screens_.Lost()) {
      const auto now = Clock::now();
      if (now >= end) return false;
      if (!screens_.Pump(std::chrono::ceil<std::chrono::milliseconds>(end - now))) return false;
    }
    return !screens_.Lost();
  }

  void Retarget() override {
    DropCallback();
    for (auto& buffer : buffers_) buffer->shownFrame = 0;
  }

 private:
  static void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<ShmPresenter*>(data);
    if (self->callback_ == callback) self->callback_ = nullptr;
    wl_callback_destroy(callback);
  }
  static constexpr wl_callback_listener kCallbackListener{OnFrameDone};

  wl_display* WaylandDisplay() const { return screens_.Display(); }

  Clock::duration CallbackLimit() const {
    const int milliHz = screens_.PictureRefreshMilliHz();
    if (milliHz <= 0) return kFrameCallbackLimit;
    const auto period = std::chrono::microseconds(1000000000LL / milliHz);
    return std::max<Clock::duration>(kFrameCallbackLimit, period + period / 2);
  }

  void DropCallback() {
    if (callback_ != nullptr) wl_callback_destroy(callback_);
    callback_ = nullptr;
  }

  bool HasFreeBuffer() const {
    if (buffers_.size() < kMostBuffers) return true;
    return std::any_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->Busy(); });
  }

  ShmBuffer* FreeBuffer() {
    // The free buffer that is most up to date needs the least copying.
    ShmBuffer* best = nullptr;
    for (auto& buffer : buffers_) {
      if (!buffer->Busy() && (best == nullptr || buffer->shownFrame > best->shownFrame)) best = buffer.get();
    }
    if (best != nullptr) return best;
    if (buffers_.size() >= kMostBuffers) return nullptr;
    auto made = ShmBuffer::Make(screens_.Shm(), width_, height_);
    if (!made) return nullptr;
    buffers_.push_back(std::move(made));
    return buffers_.back().get();
  }

  // Copies into `buffer` what changed since the frame it holds.
  void BringUpToDate(ShmBuffer& buffer) {
    const uint64_t missing = frame_ - buffer.shownFrame;
    if (buffer.shownFrame == 0 || missing > history_.size()) {
      Copy(buffer, PixelRect{0, 0, width_, height_});
    } else {
      for (size_t i = history_.size() - missing; i < history_.size(); ++i) {
        for (const PixelRect& rect : history_[i]) Copy(buffer, rect);
      }
    }
    buffer.shownFrame = frame_;
  }

  void Copy(ShmBuffer& buffer, const PixelRect& rect) const {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      const uint32_t* from = memory_.data() + static_cast<size_t>(y) * width_ + rect.x;
      std::memcpy(buffer.Pixels() + static_cast<size_t>(y) * buffer.Width() + rect.x, from,
                  static_cast<size_t>(rect.width) * 4);
    }
  }

  std::vector<PixelRect> Clipped(const std::vector<PixelRect>& rects) const {
    std::vector<PixelRect> clipped;
    for (const PixelRect& rect : rects) {
      const int x0 = std::clamp(rect.x, 0, width_);
      const int y0 = std::clamp(rect.y, 0, height_);
      const int x1 = std::clamp(rect.x + rect.width, 0, width_);
      const int y1 = std::clamp(rect.y + rect.height, 0, height_);
      if (x1 > x0 && y1 > y0) clipped.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    return clipped;
  }

  void Damage(PictureTarget& target, const PixelRect& rect) const {
    if (screens_.DamageBuffer()) {
      wl_surface_damage_buffer(target.surface, rect.x, rect.y, rect.width, rect.height);
    } else {
      // Surface coordinates: the whole of it, as the scale may not divide.
      wl_surface_damage(target.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
  }

  // The buffer is the output's pixel size: an integer scale tells the
  // compositor so by the buffer scale, a fractional one by the viewport.
  void SetScale(PictureTarget& target) const {
    const SurfaceScaling scaling = ScaleSurface(target.logicalWidth, target.logicalHeight, screens_.PictureScale120(),
                                                target.viewport != nullptr, width_, height_);
    int scale = scaling.bufferScale;
    // The buffer is the presenter's, which a resize brings to the planned
    // size a moment later: the scale must divide this one.
    if (width_ % scale != 0 || height_ % scale != 0) scale = 1;
    if (scale != target.bufferScale) {
      wl_surface_set_buffer_scale(target.surface, scale);
      target.bufferScale = scale;
    }
    if (target.viewport == nullptr) return;
    // -1 x -1 takes a destination set before away again.
    const int w = scaling.destinationWidth > 0 ? scaling.destinationWidth : -1;
    const int h = scaling.destinationHeight > 0 ? scaling.destinationHeight : -1;
    if (w != target.destinationWidth || h != target.destinationHeight) {
      wp_viewport_set_destination(target.viewport, w, h);
      target.destinationWidth = w;
      target.destinationHeight = h;
    }
  }

  PictureHost& screens_;
  std::vector<uint32_t> memory_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  // The changed rectangles of the latest frames, oldest first.
  std::deque<std::vector<PixelRect>> history_;
  std::vector<PixelRect> undamaged_;
  uint64_t frame_ = 0;
  // A frame went to memory that no buffer has taken yet.
  bool pending_ = false;
  wl_callback* callback_ = nullptr;
  Clock::time_point presentedAt_{};

};

}  // namespace

std::unique_ptr<PicturePresenter> CreatePicturePresenter(PictureHost& host) {
  return std::make_unique<ShmPresenter>(host);
}

}  // namespace toolkit::wayland
