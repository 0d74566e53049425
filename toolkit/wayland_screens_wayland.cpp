// The show's screens on a Wayland compositor (see toolkit/wayland_screens.h).
//
// Pixels: the frame is drawn in memory of our own and each Present copies
// into a free wl_shm buffer what changed since that buffer was last shown,
// so a buffer the compositor still holds is never written. Only the
// rectangles of this frame are damaged. Scale: an integer output scale goes
// through wl_surface.set_buffer_scale; a fractional one, where the compositor
// offers wp_fractional_scale_v1 and wp_viewporter, through a viewport whose
// destination is the surface's logical size, so that the buffer always has
// the output's own pixel size.
//
// Pacing: each frame asks for a wl_surface.frame callback, and the next waits
// for it at most a frame's time: a compositor that stops calling back (an
// output hidden or off) slows nothing, and no wait ever outlasts its limit or
// a signal.
#include <errno.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "toolkit/end_signals_posix.h"
#include "toolkit/wayland_scale.h"
#include "toolkit/wayland_screens.h"
#include "toolkit/window_finder.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toolkit {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// evdev codes of the arrow keys, for a keyboard whose keymap cannot be read.
constexpr uint32_t kEvdevLeft = 105;
constexpr uint32_t kEvdevRight = 106;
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
// Frames damaged whole after each configure: more than a compositor keeps
// buffers for one output.
constexpr int kWholeFramesAfterConfigure = 4;
constexpr int kFractionalDenominator = kScaleDenominator;

class Screens;

// A wl_shm buffer of 32-bit XRGB pixels, the layout of toolkit::PixelFrame.
class ShmBuffer {
 public:
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * static_cast<size_t>(height);
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    const int fd = memfd_create("pelmora-frame", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      close(fd);
      return nullptr;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    close(fd);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                                  WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    auto made = std::unique_ptr<ShmBuffer>(new ShmBuffer(buffer, static_cast<uint32_t*>(memory), width, height, size));
    wl_buffer_add_listener(buffer, &kListener, made.get());
    return made;
  }
  ~ShmBuffer() {
    wl_buffer_destroy(buffer_);
    munmap(pixels_, size_);
  }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  uint32_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Busy() const { return busy_; }
  void SetBusy() { busy_ = true; }
  // The frame whose pixels this buffer holds (0: none yet).
  uint64_t shownFrame = 0;

 private:
  ShmBuffer(wl_buffer* buffer, uint32_t* pixels, int width, int height, size_t size)
      : buffer_(buffer), pixels_(pixels), width_(width), height_(height), size_(size) {}
  static void OnRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }
  static constexpr wl_buffer_listener kListener{OnRelease};

  wl_buffer* buffer_;
  uint32_t* pixels_;
  int width_;
  int height_;
  size_t size_;
  bool busy_ = false;
};

struct Output;

// One fullscreen toplevel.
struct Surface {
  Screens* owner = nullptr;
  Output* output = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  // The size the compositor gave it, logical pixels (0: up to us).
  int logicalWidth = 0;
  int logicalHeight = 0;
  int preferredScale120 = 0;  // the fractional scale the compositor prefers, in 120ths
  bool configured = false;
  bool fullscreen = false;
  bool maximizeAsked = false;
  // The buffer scale and viewport destination last set, to set them only when
  // they change.
  int bufferScale = 1;
  int destinationWidth = -1;
  int destinationHeight = -1;
  // A black surface's one buffer (1 x 1 under a viewport, else full size).
  std::unique_ptr<ShmBuffer> black;
  bool picture = false;
  // The picture's surface has taken a frame of the presenter.
  bool presented = false;
  // Frames still to be damaged whole after a configure. A compositor that
  // repaints only the damage into output buffers of its own (sway's) may
  // hold some that never saw the surface's first frames: as many whole
  // frames as it may have buffers bring each of them up to date.
  int wholeFrames = 0;
};

struct Output {
  Screens* owner = nullptr;
  uint32_t globalName = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  WaylandOutputInfo info;
  std::unique_ptr<Surface> surface;
};

class ShmPresenter;

class Screens final : public WaylandScreens {
 public:
  Screens() = default;
  ~Screens() override;

  WaylandConnectFailure Connect(std::chrono::milliseconds limit);
  bool Open(const std::vector<WaylandSurfaceRole>& roles, std::chrono::milliseconds limit) override;
  void Arrange(const std::vector<WaylandSurfaceRole>& roles) override;
  bool TakeOutputsChanged() override {
    const bool changed = outputsChanged_;
    outputsChanged_ = false;
    return changed;
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::vector<WaylandOutputInfo> Outputs() const override {
    std::vector<WaylandOutputInfo> infos;
    for (const auto& output : outputs_) infos.push_back(output->info);
    return infos;
  }
  std::string PictureOutput() const override {
    return picture_ != nullptr && picture_->output != nullptr ? picture_->output->info.name : std::string();
  }
  int PictureRefreshMilliHz() const override {
    return picture_ != nullptr && picture_->output != nullptr ? picture_->output->info.refreshMilliHz : 0;
  }
  FramePresenter* Presenter() override;
  void HidePointer(bool hidden) override;
  void TakeInput(std::vector<WaylandInput>& input) override {
    Pump(0ms);
    input.insert(input.end(), input_.begin(), input_.end());
    input_.clear();
  }
  void Wait(std::chrono::nanoseconds limit) override {
    if (!input_.empty() || lost_) return;
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(limit + 999us));
  }
  bool Lost() const override { return lost_; }

  // Reads and handles what the compositor sent, waiting at most `limit` for
  // it; false when a signal cut the wait short or the connection is gone.
  bool Pump(std::chrono::milliseconds limit);
  // Waits for the compositor to have handled everything sent so far.
  bool Roundtrip(std::chrono::milliseconds limit);

  wl_shm* Shm() const { return shm_; }
  wl_compositor* Compositor() const { return compositor_; }
  bool DamageBuffer() const { return compositorVersion_ >= 4; }
  bool Fractional() const { return viewporter_ != nullptr && fractionalManager_ != nullptr; }
  Surface* Picture() const { return picture_; }
  // The scale the picture's surface is drawn at, in 120ths.
  int PictureScale120() const { return ScaleOf(picture_); }

 private:
  friend struct Listeners;
  friend class ShmPresenter;

  void AddOutput(uint32_t name, uint32_t version);
  void AddXdgOutput(Output& output);
  void DropKeymap() {
    if (keyState_ != nullptr) xkb_state_unref(keyState_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keyState_ = nullptr;
    keymap_ = nullptr;
  }
  void RemoveOutput(uint32_t name);
  std::unique_ptr<Surface> MakeSurface(Output* output, bool picture);
  void DestroySurface(std::unique_ptr<Surface>& surface);
  void Configure(Surface* surface, uint32_t serial);
  void PaintBlack(Surface* surface);
  void SetOpaque(Surface* surface);
  void PictureSizeChanged();
  int ScaleOf(const Surface* surface) const {
    if (surface == nullptr) return kFractionalDenominator;
    if (Fractional() && surface->preferredScale120 > 0) return surface->preferredScale120;
    const int scale = surface->output != nullptr ? std::max(1, surface->output->info.scale) : 1;
    return scale * kFractionalDenominator;
  }
  Output* OutputOf(wl_surface* surface) const {
    for (const auto& output : outputs_) {
      if (output->surface && output->surface->surface == surface) return output.get();
    }
    return nullptr;
  }
  void NoteConnectionError() {
    if (wl_display_get_error(display_) != 0) lost_ = true;
  }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  // The toplevel made when the compositor lists no output at all.
  std::unique_ptr<Surface> loose_;
  Surface* picture_ = nullptr;
  bool opened_ = false;
  bool outputsChanged_ = false;
  int width_ = 0;
  int height_ = 0;
  bool pointerHidden_ = false;
  uint32_t pointerSerial_ = 0;
  bool pointerInside_ = false;
  Output* pointerOutput_ = nullptr;
  bool lost_ = false;
  std::deque<WaylandInput> input_;
  std::unique_ptr<ShmPresenter> presenter_;
};

// The picture's pixel buffer.
class ShmPresenter final : public FramePresenter {
 public:
  explicit ShmPresenter(Screens& screens) : screens_(screens) {}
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
    const Surface* target = screens_.Picture();
    if (target == nullptr || target->surface == nullptr || !target->configured) return true;
    // Every buffer still the compositor's (it is busy, or stopped): the
    // frame waits in memory, and the first buffer that comes back takes the
    // newest one. A stall of any length is no failure.
    ShowPending();
    // Still pending with room for another buffer: none could be made.
    if (pending_ && buffers_.size() < kMostBuffers) return false;
    return !screens_.Lost();
  }

  // Puts the newest frame into a free buffer, when one has not gone yet and
  // a buffer is free.
  void ShowPending() {
    Surface* target = screens_.Picture();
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

  // The picture moved to another surface: everything is shown there afresh.
  void Retarget() {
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

  wl_display* WaylandDisplay() const;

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

  void Damage(Surface& target, const PixelRect& rect) const {
    if (screens_.DamageBuffer()) {
      wl_surface_damage_buffer(target.surface, rect.x, rect.y, rect.width, rect.height);
    } else {
      // Surface coordinates: the whole of it, as the scale may not divide.
      wl_surface_damage(target.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
  }

  // The buffer is the output's pixel size: an integer scale tells the
  // compositor so by the buffer scale, a fractional one by the viewport.
  void SetScale(Surface& target) const {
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

  Screens& screens_;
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

  friend class Screens;
};

// The listeners of every object, each passing on to Screens.
struct Listeners {
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* self = static_cast<Screens*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
      self->compositorVersion_ = std::min<uint32_t>(version, 4);
      self->compositor_ = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
    } else if (which == wl_shm_interface.name) {
      self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
      self->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(self->wmBase_, &kWmBase, self);
    } else if (which == wp_viewporter_interface.name) {
      self->viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (which == wp_fractional_scale_manager_v1_interface.name) {
      self->fractionalManager_ = static_cast<wp_fractional_scale_manager_v1*>(
          wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (which == zxdg_output_manager_v1_interface.name) {
      self->xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(
          wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 2)));
      for (auto& output : self->outputs_) self->AddXdgOutput(*output);
    } else if (which == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<uint32_t>(version, 5)));
      wl_seat_add_listener(self->seat_, &kSeat, self);
    } else if (which == wl_output_interface.name) {
      self->AddOutput(name, version);
    }
  }
  static void GlobalRemove(void* data, wl_registry*, uint32_t name) { static_cast<Screens*>(data)->RemoveOutput(name); }
  static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

  static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static constexpr xdg_wm_base_listener kWmBase{Ping};

  // wl_output
  static void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                             const char*, int32_t) {
    auto* output = static_cast<Output*>(data);
    if (output->xdgOutput == nullptr) {
      output->info.x = x;
      output->info.y = y;
    }
  }
  static void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh) {
    auto* output = static_cast<Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
      output->info.pixelWidth = width;
      output->info.pixelHeight = height;
      // Below 1 Hz is no rate a frame could follow.
      output->info.refreshMilliHz = refresh >= 1000 ? refresh : 0;
    }
  }
  static void OutputDone(void* data, wl_output*) {
    auto* output = static_cast<Output*>(data);
    output->owner->outputsChanged_ = true;
    if (output->surface && output->surface->picture) output->owner->PictureSizeChanged();
  }
  static void OutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->info.scale = std::max(1, factor);
  }
  static void OutputName(void* data, wl_output*, const char* name) {
    if (name != nullptr) static_cast<Output*>(data)->info.name = name;
  }
  static void OutputDescription(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener kOutput{OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                              OutputDescription};

  // zxdg_output_v1: the name on compositors whose wl_output has none, and the
  // logical place.
  static void XdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->info.x = x;
    output->info.y = y;
  }
  static void XdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->info.logicalWidth = std::max(0, width);
    output->info.logicalHeight = std::max(0, height);
  }
  static void XdgDone(void* data, zxdg_output_v1*) { static_cast<Output*>(data)->owner->outputsChanged_ = true; }
  static void XdgName(void* data, zxdg_output_v1*, const char* name) {
    auto* output = static_cast<Output*>(data);
    if (name != nullptr && output->info.name.empty()) output->info.name = name;
  }
  static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
  static constexpr zxdg_output_v1_listener kXdgOutput{XdgPosition, XdgSize, XdgDone, XdgName, XdgDescription};

  // xdg_surface, xdg_toplevel
  static void SurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    auto* surface = static_cast<Surface*>(data);
    surface->owner->Configure(surface, serial);
  }
  static constexpr xdg_surface_listener kXdgSurface{SurfaceConfigure};

  static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    auto* surface = static_cast<Surface*>(data);
    surface->logicalWidth = std::max(0, width);
    surface->logicalHeight = std::max(0, height);
    bool fullscreen = false;
    bool maximized = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      fullscreen = fullscreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
      maximized = maximized || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
    }
    surface->fullscreen = fullscreen;
    // A compositor that will not make it fullscreen is asked for the next
    // best: maximized. Not at the first configure: that one comes before the
    // toplevel is mapped, and a compositor may make it fullscreen only then.
    if (surface->configured && !fullscreen && !maximized && !surface->maximizeAsked) {
      surface->maximizeAsked = true;
      xdg_toplevel_set_maximized(surface->toplevel);
    }
  }
  static void ToplevelClose(void* data, xdg_toplevel*) {
    auto* surface = static_cast<Surface*>(data);
    if (surface->picture) surface->owner->input_.push_back(WaylandInput{WaylandInput::Kind::kClosed});
  }
  static void Bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
  static constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, Bounds, ToplevelCapabilities};

  static void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    auto* surface = static_cast<Surface*>(data);
    const int scale120 = static_cast<int>(std::clamp<uint32_t>(scale, 1, 120 * 16));
    if (scale120 == surface->preferredScale120) return;
    surface->preferredScale120 = scale120;
    if (surface->picture && surface->configured) surface->owner->PictureSizeChanged();
  }
  static constexpr wp_fractional_scale_v1_listener kFractional{PreferredScale};

  // wl_seat
  static void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* self = static_cast<Screens*>(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (pointer && self->pointer_ == nullptr) {
      self->pointer_ = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(self->pointer_, &kPointer, self);
    } else if (!pointer && self->pointer_ != nullptr) {
      wl_pointer_destroy(self->pointer_);
      self->pointer_ = nullptr;
      self->pointerInside_ = false;
    }
    if (keyboard && self->keyboard_ == nullptr) {
      self->keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(self->keyboard_, &kKeyboard, self);
    } else if (!keyboard && self->keyboard_ != nullptr) {
      wl_keyboard_destroy(self->keyboard_);
      self->keyboard_ = nullptr;
    }
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeat{Capabilities, SeatName};

  // wl_pointer: positions in the compositor's layout, so that crossing from
  // one output to the next is a movement like any other.
  static void Moved(Screens* self, wl_fixed_t x, wl_fixed_t y) {
    const Output* output = self->pointerOutput_;
    WaylandInput moved{WaylandInput::Kind::kPointerMoved};
    moved.x = (output != nullptr ? output->info.x : 0) + wl_fixed_to_int(x);
    moved.y = (output != nullptr ? output->info.y : 0) + wl_fixed_to_int(y);
    self->input_.push_back(moved);
  }
  static void Enter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Screens*>(data);
    self->pointerSerial_ = serial;
    self->pointerInside_ = true;
    self->pointerOutput_ = self->OutputOf(surface);
    if (self->pointerHidden_) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    Moved(self, x, y);
  }
  static void Leave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    auto* self = static_cast<Screens*>(data);
    self->pointerInside_ = false;
    self->pointerOutput_ = nullptr;
  }
  static void Motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Moved(static_cast<Screens*>(data), x, y);
  }
  static void Button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
      static_cast<Screens*>(data)->input_.push_back(WaylandInput{WaylandInput::Kind::kButton});
    }
  }
  static void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, uint32_t) {}
  static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void AxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
  static constexpr wl_pointer_listener kPointer{Enter, Leave, Motion, Button, Axis, Frame, AxisSource, AxisStop,
                                                AxisDiscrete, AxisValue120};

  // wl_keyboard: the keymap tells the arrow keys apart (a virtual keyboard's
  // codes are its own).
  static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<Screens*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < (64u << 20)) {
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (text != MAP_FAILED) {
        if (self->xkb_ == nullptr) self->xkb_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_keymap* keymap =
            self->xkb_ != nullptr
                ? xkb_keymap_new_from_buffer(self->xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                             XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr;
        munmap(text, size);
        if (keymap != nullptr) {
          self->DropKeymap();
          self->keymap_ = keymap;
          self->keyState_ = xkb_state_new(keymap);
        }
      }
    }
    close(fd);
  }
  static void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    auto* self = static_cast<Screens*>(data);
    WaylandInput pressed{WaylandInput::Kind::kKey};
    if (self->keyState_ != nullptr) {
      const xkb_keysym_t sym = xkb_state_key_get_one_sym(self->keyState_, key + 8);
      if (sym == XKB_KEY_Left || sym == XKB_KEY_KP_Left) pressed.key = WaylandInput::Key::kLeft;
      if (sym == XKB_KEY_Right || sym == XKB_KEY_KP_Right) pressed.key = WaylandInput::Key::kRight;
    } else if (key == kEvdevLeft) {
      pressed.key = WaylandInput::Key::kLeft;
    } else if (key == kEvdevRight) {
      pressed.key = WaylandInput::Key::kRight;
    }
    self->input_.push_back(pressed);
  }
  static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                        uint32_t group) {
    auto* self = static_cast<Screens*>(data);
    if (self->keyState_ != nullptr) xkb_state_update_mask(self->keyState_, depressed, latched, locked, 0, 0, group);
  }
  static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
  static constexpr wl_keyboard_listener kKeyboard{Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

  static void Done(void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }
  static constexpr wl_callback_listener kSync{Done};
};

wl_display* ShmPresenter::WaylandDisplay() const { return screens_.display_; }

Screens::~Screens() {
  if (display_ == nullptr) return;
  presenter_.reset();
  for (auto& output : outputs_) {
    DestroySurface(output->surface);
    if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
  }
  outputs_.clear();
  DestroySurface(loose_);
  DropKeymap();
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (xdgOutputManager_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  if (fractionalManager_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalManager_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

bool Screens::Pump(std::chrono::milliseconds limit) {
  if (lost_) return false;
  if (wl_display_dispatch_pending(display_) < 0) {
    lost_ = true;
    return false;
  }
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      lost_ = true;
      return false;
    }
  }
  // Sent before waiting; a full socket is flushed on the next pass.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    lost_ = true;
    return false;
  }
  switch (WaitReadableOrEndSignal(wl_display_get_fd(display_), limit)) {
    case Wake::kReadable:
      break;
    case Wake::kTimedOut:
      wl_display_cancel_read(display_);
      return true;
    case Wake::kSignal:
      wl_display_cancel_read(display_);
      return false;
    case Wake::kHungUp:
      wl_display_cancel_read(display_);
      lost_ = true;
      return false;
  }
  if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
    lost_ = true;
    return false;
  }
  // A buffer may have come back for a frame that found none.
  if (presenter_) presenter_->ShowPending();
  return true;
}

bool Screens::Roundtrip(std::chrono::milliseconds limit) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &Listeners::kSync, &done);
  const auto end = Clock::now() + limit;
  while (!done && !lost_ && CaughtEndSignal() == 0) {
    const auto now = Clock::now();
    if (now >= end) break;
    Pump(std::chrono::ceil<std::chrono::milliseconds>(end - now));
  }
  if (!done && !lost_) {
    // Never answered: its answer would land on a freed listener.
    wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(callback), nullptr);
    wl_callback_destroy(callback);
  }
  return done;
}

WaylandConnectFailure Screens::Connect(std::chrono::milliseconds limit) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) return WaylandConnectFailure::kNoCompositor;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
  // The socket took the connection: a compositor is there, but a busy one
  // may take seconds to answer a new client. The globals, then what the
  // outputs and the seat say of themselves, each answer within the limit.
  for (int pass = 0; pass < 2; ++pass) {
    if (Roundtrip(limit)) continue;
    if (CaughtEndSignal() != 0) return WaylandConnectFailure::kEndSignal;
    if (lost_) return WaylandConnectFailure::kLost;
    return WaylandConnectFailure::kNoAnswer;
  }
  if (lost_) return WaylandConnectFailure::kLost;
  return compositor_ != nullptr && shm_ != nullptr && wmBase_ != nullptr ? WaylandConnectFailure::kNone
                                                                         : WaylandConnectFailure::kLacking;
}

void Screens::AddOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<Output>();
  output->owner = this;
  output->globalName = name;
  output->output =
      static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, std::min<uint32_t>(version, 4)));
  wl_output_add_listener(output->output, &Listeners::kOutput, output.get());
  Output* added = output.get();
  outputs_.push_back(std::move(output));
  AddXdgOutput(*added);
  // What it gets is the shell's to say, once it has described itself.
}

void Screens::AddXdgOutput(Output& output) {
  if (xdgOutputManager_ == nullptr || output.xdgOutput != nullptr) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &Listeners::kXdgOutput, &output);
}

void Screens::RemoveOutput(uint32_t name) {
  const auto gone = std::find_if(outputs_.begin(), outputs_.end(), [name](const auto& o) { return o->globalName == name; });
  if (gone == outputs_.end()) return;
  std::unique_ptr<Output> output = std::move(*gone);
  outputs_.erase(gone);
  if (pointerOutput_ == output.get()) pointerOutput_ = nullptr;
  const bool hadPicture = output->surface && output->surface->picture;
  DestroySurface(output->surface);
  if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
  wl_output_destroy(output->output);
  outputsChanged_ = true;
  // The picture's frames wait in memory until the shell says where the
  // picture goes now.
  if (hadPicture && presenter_) presenter_->Retarget();
}

void Screens::Arrange(const std::vector<WaylandSurfaceRole>& roles) {
  bool moved = false;
  bool anyPicture = false;
  for (size_t i = 0; i < outputs_.size(); ++i) {
    Output& output = *outputs_[i];
    const WaylandSurfaceRole role = i < roles.size() ? roles[i] : WaylandSurfaceRole::kNone;
    if (role == WaylandSurfaceRole::kNone) {
      DestroySurface(output.surface);
      continue;
    }
    const bool picture = role == WaylandSurfaceRole::kPicture;
    anyPicture = anyPicture || picture;
    if (output.surface && output.surface->picture == picture) continue;
    DestroySurface(output.surface);
    output.surface = MakeSurface(&output, picture);
    if (picture) {
      picture_ = output.surface.get();
      moved = true;
    }
  }
  if (anyPicture) {
    DestroySurface(loose_);
  } else if (!loose_) {
    // No output to put it on: a toplevel of no output in particular.
    loose_ = MakeSurface(nullptr, true);
    picture_ = loose_.get();
    moved = true;
  }
  if (moved && presenter_) presenter_->Retarget();
  wl_display_flush(display_);
}

std::unique_ptr<Surface> Screens::MakeSurface(Output* output, bool picture) {
  auto made = std::make_unique<Surface>();
  made->owner = this;
  made->output = output;
  made->picture = picture;
  made->surface = wl_compositor_create_surface(compositor_);
  if (viewporter_ != nullptr) made->viewport = wp_viewporter_get_viewport(viewporter_, made->surface);
  if (fractionalManager_ != nullptr) {
    made->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager_, made->surface);
    wp_fractional_scale_v1_add_listener(made->fractional, &Listeners::kFractional, made.get());
  }
  made->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, made->surface);
  xdg_surface_add_listener(made->xdgSurface, &Listeners::kXdgSurface, made.get());
  made->toplevel = xdg_surface_get_toplevel(made->xdgSurface);
  xdg_toplevel_add_listener(made->toplevel, &Listeners::kToplevel, made.get());
  xdg_toplevel_set_title(made->toplevel, picture ? kSaverCaption : "Pelmora");
  xdg_toplevel_set_app_id(made->toplevel, "pelmora");
  xdg_toplevel_set_fullscreen(made->toplevel, output != nullptr ? output->output : nullptr);
  wl_surface_commit(made->surface);
  return made;
}

void Screens::DestroySurface(std::unique_ptr<Surface>& surface) {
  if (!surface) return;
  if (picture_ == surface.get()) picture_ = nullptr;
  surface->black.reset();
  if (surface->fractional != nullptr) wp_fractional_scale_v1_destroy(surface->fractional);
  if (surface->viewport != nullptr) wp_viewport_destroy(surface->viewport);
  xdg_toplevel_destroy(surface->toplevel);
  xdg_surface_destroy(surface->xdgSurface);
  wl_surface_destroy(surface->surface);
  surface.reset();
}

void Screens::Configure(Surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface->xdgSurface, serial);
  const bool first = !surface->configured;
  surface->configured = true;
  surface->wholeFrames = kWholeFramesAfterConfigure;
  SetOpaque(surface);
  if (!surface->picture) {
    PaintBlack(surface);
    return;
  }
  PictureSizeChanged();
  // Black until the show's first frame comes.
  if (!surface->presented) PaintBlack(surface);
  // The picture moved here from an output that went: drawn afresh.
  if (first && opened_) input_.push_back(WaylandInput{WaylandInput::Kind::kShowExposed});
}

// Every pixel of our surfaces is opaque: the compositor need draw nothing
// beneath them (its background never shows through).
void Screens::SetOpaque(Surface* surface) {
  const int scale = std::max(1, ScaleOf(surface) / kFractionalDenominator);
  int width = surface->logicalWidth;
  int height = surface->logicalHeight;
  if ((width <= 0 || height <= 0) && surface->output != nullptr) {
    width = surface->output->info.pixelWidth / scale;
    height = surface->output->info.pixelHeight / scale;
  }
  if (width <= 0 || height <= 0) return;
  wl_region* region = wl_compositor_create_region(compositor_);
  wl_region_add(region, 0, 0, width, height);
  wl_surface_set_opaque_region(surface->surface, region);
  wl_region_destroy(region);
}

// Black over the whole surface: one black pixel stretched by the viewport,
// or a black buffer of the surface's size.
void Screens::PaintBlack(Surface* surface) {
  const int scale = std::max(1, ScaleOf(surface) / kFractionalDenominator);
  int width = surface->logicalWidth;
  int height = surface->logicalHeight;
  if (width <= 0 || height <= 0) {
    width = surface->output != nullptr ? surface->output->info.pixelWidth / scale : 640;
    height = surface->output != nullptr ? surface->output->info.pixelHeight / scale : 480;
  }
  width = std::max(1, width);
  height = std::max(1, height);
  // The picture's surface is black at its own pixel size, so that its
  // viewport is left to the frames.
  const bool viewport = surface->viewport != nullptr && !surface->picture;
  const int bufferWidth = viewport ? 1 : width * scale;
  const int bufferHeight = viewport ? 1 : height * scale;
  if (!surface->black || surface->black->Width() != bufferWidth || surface->black->Height() != bufferHeight) {
    surface->black = ShmBuffer::Make(shm_, bufferWidth, bufferHeight);
    if (!surface->black) return;
    std::memset(surface->black->Pixels(), 0, static_cast<size_t>(bufferWidth) * bufferHeight * 4);
  }
  if (viewport) {
    wp_viewport_set_destination(surface->viewport, width, height);
    surface->destinationWidth = width;
    surface->destinationHeight = height;
    if (surface->bufferScale != 1) wl_surface_set_buffer_scale(surface->surface, 1);
    surface->bufferScale = 1;
  } else if (surface->bufferScale != scale) {
    wl_surface_set_buffer_scale(surface->surface, scale);
    surface->bufferScale = scale;
  }
  wl_surface_attach(surface->surface, surface->black->Buffer(), 0, 0);
  wl_surface_damage(surface->surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(surface->surface);
}

// The picture's buffer size follows its surface's logical size and scale.
void Screens::PictureSizeChanged() {
  Surface* surface = picture_;
  if (surface == nullptr) return;
  const Output* output = surface->output;
  const SurfaceScaling scaling =
      ScaleSurface(surface->logicalWidth, surface->logicalHeight, ScaleOf(surface), surface->viewport != nullptr,
                   output != nullptr ? output->info.pixelWidth : 0, output != nullptr ? output->info.pixelHeight : 0);
  const int width = scaling.bufferWidth;
  const int height = scaling.bufferHeight;
  if (width <= 0 || height <= 0) return;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (opened_) {
    WaylandInput resized{WaylandInput::Kind::kShowResized};
    resized.width = width;
    resized.height = height;
    input_.push_back(resized);
  }
}

bool Screens::Open(const std::vector<WaylandSurfaceRole>& roles, std::chrono::milliseconds limit) {
  if (lost_ || opened_) return false;
  Arrange(roles);
  outputsChanged_ = false;
  const Output* chosen = picture_ != nullptr ? picture_->output : nullptr;
  const auto end = Clock::now() + limit;
  while (!lost_ && picture_ != nullptr && !picture_->configured && CaughtEndSignal() == 0) {
    const auto now = Clock::now();
    if (now >= end) break;
    Pump(std::chrono::ceil<std::chrono::milliseconds>(end - now));
  }
  if (lost_ || picture_ == nullptr) return false;
  if (width_ <= 0 || height_ <= 0) {
    // No size from the compositor in time: the output's own.
    width_ = chosen != nullptr && chosen->info.pixelWidth > 0 ? chosen->info.pixelWidth : 640;
    height_ = chosen != nullptr && chosen->info.pixelHeight > 0 ? chosen->info.pixelHeight : 480;
  }
  opened_ = true;
  // The picture's buffer at its size, black; none when that cannot be made.
  presenter_ = std::make_unique<ShmPresenter>(*this);
  if (!presenter_->Resize(width_, height_)) presenter_.reset();
  wl_display_flush(display_);
  return true;
}

FramePresenter* Screens::Presenter() { return presenter_.get(); }

void Screens::HidePointer(bool hidden) {
  pointerHidden_ = hidden;
  // Over a surface of ours already: at once. A cursor shown again is the
  // compositor's default the next time the pointer enters.
  if (pointer_ != nullptr && pointerInside_ && hidden) wl_pointer_set_cursor(pointer_, pointerSerial_, nullptr, 0, 0);
}

}  // namespace

std::unique_ptr<WaylandScreens> ConnectWaylandScreens(std::chrono::milliseconds limit, WaylandConnectFailure* failure) {
  auto screens = std::make_unique<Screens>();
  const WaylandConnectFailure why = screens->Connect(limit);
  if (failure != nullptr) *failure = why;
  if (why != WaylandConnectFailure::kNone) return nullptr;
  return screens;
}

std::string WaylandSocketName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
  if (display.front() == '/') return display;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (runtime != nullptr && *runtime != '\0' ? std::string(runtime) : std::string("$XDG_RUNTIME_DIR")) + "/" +
         display;
}

}  // namespace toolkit
