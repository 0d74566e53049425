// The show's outputs on a Wayland compositor (see toolkit/wayland_screens.h):
// the connection and its globals, the outputs as they come and go, and a
// fullscreen xdg-shell toplevel on each output the shell names. The picture's
// pixels are the presenter's (frame_presenter_wayland.h); the seat's input is
// the shell's, on a seat bound for it.
#include <errno.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "toolkit/end_signals_posix.h"
#include "toolkit/frame_presenter_wayland.h"
#include "toolkit/wayland_scale.h"
#include "toolkit/wayland_screens.h"
#include "toolkit/window_finder.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toolkit {
namespace {

using wayland::PictureTarget;
using wayland::ShmBuffer;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Frames damaged whole after each configure: more than a compositor keeps
// buffers for one output.
constexpr int kWholeFramesAfterConfigure = 4;
// Scales in these classes are held in 120ths: 120 is 1, 180 is 1.5, 240 is 2. Taking the value
// from ScaleSurface's header keeps both sides on the same unit.
constexpr int kFractionalDenominator = kScaleDenominator;

class Screens;

struct Output;

// One fullscreen toplevel.
struct Surface : PictureTarget {
  // The xdg listeners receive only the Surface as their data, so this is their way back to the
  // Screens that must act on the event.
  Screens* owner = nullptr;
  // Not owned, and null for the toplevel that belongs to no output; code that reads the output's
  // mode or name tests it first.
  Output* output = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  // 0 until the compositor has sent one; ScaleOf then falls back on the output's integer scale.
  int preferredScale120 = 0;  // the fractional scale the compositor prefers, in 120ths
  bool fullscreen = false;
  // Stays set once the request has gone out, so a compositor that refuses both states is not asked
  // again at each configure.
  bool maximizeAsked = false;
  // A black surface's one buffer (1 x 1 under a viewport, else full size).
  std::unique_ptr<ShmBuffer> black;
  // Fixed when the surface is made: Arrange replaces a surface whose role changes instead of
  // turning this flag over.
  bool picture = false;
};

// One wl_output and what is shown on it. Its listeners keep a raw pointer to it, so it lives
// behind a unique_ptr: the vector of outputs may grow or close a gap without moving the object
// itself.
struct Output {
  Screens* owner = nullptr;
  // The registry's number for this output, the only thing a removal event gives to find it by.
  uint32_t globalName = 0;
  wl_output* output = nullptr;
  // Null while the compositor has announced no xdg-output manager. OutputGeometry reads that as
  // leave to set the place itself.
  zxdg_output_v1* xdgOutput = nullptr;
  WaylandOutputInfo info;
  std::unique_ptr<Surface> surface;
};

// Compositor events change the state here, and they are handled only inside Pump, on the caller's
// thread. Connect comes first, then Open once, then Dispatch or Wait in a loop; what the events
// did is kept in flags and in news_ until the caller takes it. The same object is the presenter's
// host, which gives it the connection, the picture's surface and the scale.
class Screens final : public WaylandScreens, public wayland::PictureHost {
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
  void Dispatch() override { Pump(0ms); }
  WaylandScreensNews TakeNews() override {
    WaylandScreensNews news = news_;
    news_ = WaylandScreensNews{};
    return news;
  }
  // Adding 999 us before the cut to whole milliseconds turns a wait of 200 us into 1 ms. Cut down
  // to 0 it would not wait, and a caller's loop would spin.
  void Wait(std::chrono::nanoseconds limit) override {
    if (lost_) return;
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(limit + 999us));
  }
  bool Lost() const override { return lost_; }
  // Each call binds a further wl_seat proxy. Registry names are numbers above 0, so 0 serves as
  // the sign that no seat was announced.
  wl_seat* BindSeat() override {
    if (seatName_ == 0 || lost_) return nullptr;
    return static_cast<wl_seat*>(wl_registry_bind(registry_, seatName_, &wl_seat_interface, seatVersion_));
  }
  // Only pointers are compared and `surface` is never dereferenced, so a surface already destroyed
  // or belonging to someone else merely finds no match.
  std::optional<std::pair<int, int>> PlaceOf(wl_surface* surface) const override {
    for (const auto& output : outputs_) {
      if (output->surface && output->surface->surface == surface) return std::make_pair(output->info.x, output->info.y);
    }
    if (loose_ && loose_->surface == surface) return std::make_pair(0, 0);
    return std::nullopt;
  }

  bool Pump(std::chrono::milliseconds limit) override;
  // Waits for the compositor to have handled everything sent so far.
  bool Roundtrip(std::chrono::milliseconds limit);

  wl_display* Display() const override { return display_; }
  wl_shm* Shm() const override { return shm_; }
  // wl_surface.damage_buffer came with version 4 of wl_compositor; using it on an older binding
  // would be a protocol error that ends the connection.
  bool DamageBuffer() const override { return compositorVersion_ >= 4; }
  // Both globals are needed: one tells the scale, the other maps a buffer of, say, 1920 x 1080
  // pixels onto 1280 x 720 logical ones.
  bool Fractional() const { return viewporter_ != nullptr && fractionalManager_ != nullptr; }
  PictureTarget* Picture() const override { return picture_; }
  int PictureScale120() const override { return ScaleOf(picture_); }

 private:
  friend struct Listeners;

  void AddOutput(uint32_t name, uint32_t version);
  void AddXdgOutput(Output& output);
  void RemoveOutput(uint32_t name);
  std::unique_ptr<Surface> MakeSurface(Output* output, bool picture);
  void DestroySurface(std::unique_ptr<Surface>& surface);
  void Configure(Surface* surface, uint32_t serial);
  void PaintBlack(Surface* surface);
  void SetOpaque(Surface* surface);
  void PictureSizeChanged();
  // The scale in 120ths, never below 1. A preferred 180 is returned as it is when fractional
  // scaling can be used; otherwise an output of scale 2 gives 240, and a surface without an output
  // gives 120.
  int ScaleOf(const Surface* surface) const {
    if (surface == nullptr) return kFractionalDenominator;
    if (Fractional() && surface->preferredScale120 > 0) return surface->preferredScale120;
    const int scale = surface->output != nullptr ? std::max(1, surface->output->info.scale) : 1;
    return scale * kFractionalDenominator;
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
  // The first seat's global, bound for the shell's input.
  uint32_t seatName_ = 0;
  uint32_t seatVersion_ = 0;
  std::vector<std::unique_ptr<Output>> outputs_;
  // The toplevel made when the compositor lists no output at all.
  std::unique_ptr<Surface> loose_;
  // Points into an Output's surface or loose_, and owns nothing. DestroySurface clears it when its
  // target goes, so it is null between the loss of the picture's output and the next Arrange.
  Surface* picture_ = nullptr;
  // Until Open has finished, size changes and first configures raise no news, since Open reads the
  // size itself.
  bool opened_ = false;
  bool outputsChanged_ = false;
  // 0 until a size is known. Afterwards the last known size stays, even while the picture has no
  // surface.
  int width_ = 0;
  int height_ = 0;
  // Never cleared: after a connection error Pump, Wait and BindSeat refuse at once, and only a new
  // object can connect again.
  bool lost_ = false;
  WaylandScreensNews news_;
  // Null before Open, and also after it when the first buffer could not be made, so each use tests
  // it.
  std::unique_ptr<wayland::PicturePresenter> presenter_;
};

// The listeners of every object, each passing on to Screens.
struct Listeners {
  // Called for each global, during Connect and whenever one appears later. A global is bound at
  // the lower of the offered version and the one this code handles: asking for more than is
  // offered is a protocol error, and a newer version could send events the listeners have no
  // handler for.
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
      // Globals come in no fixed order. Outputs listed before this manager get their xdg-output
      // here, later ones in AddOutput; AddXdgOutput skips any that already has one.
      for (auto& output : self->outputs_) self->AddXdgOutput(*output);
    } else if (which == wl_seat_interface.name && self->seatName_ == 0) {
      // Only the name and version are noted here; BindSeat does the binding. The test for 0 keeps
      // the first seat when several are announced.
      self->seatName_ = name;
      self->seatVersion_ = std::min<uint32_t>(version, 5);
    } else if (which == wl_output_interface.name) {
      self->AddOutput(name, version);
    }
  }
  // The removal of any global arrives here, not just an output's; RemoveOutput ignores a name it
  // does not find.
  static void GlobalRemove(void* data, wl_registry*, uint32_t name) { static_cast<Screens*>(data)->RemoveOutput(name); }
  static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

  // A compositor treats a client that leaves pings unanswered as hung. The answer goes out only
  // while the caller keeps calling Dispatch or Wait.
  static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static constexpr xdg_wm_base_listener kWmBase{Ping};

  // wl_output
  static void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                             const char*, int32_t) {
    // The xdg-output's logical position takes precedence. Were both written, the place would
    // depend on which event came last.
    auto* output = static_cast<Output*>(data);
    if (output->xdgOutput == nullptr) {
      output->info.x = x;
      output->info.y = y;
    }
  }
  static void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh) {
    // An output may list several modes, and only the current one counts. Rates are in mHz: 59940
    // is kept, while 500 becomes 0, unknown.
    auto* output = static_cast<Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
      output->info.pixelWidth = width;
      output->info.pixelHeight = height;
      // Below 1 Hz is no rate a frame could follow.
      output->info.refreshMilliHz = refresh >= 1000 ? refresh : 0;
    }
  }
  static void OutputDone(void* data, wl_output*) {
    // The compositor sends an output's properties one by one and closes the batch with this event.
    // Acting only here keeps PictureSizeChanged from computing with a new mode and an old scale.
    auto* output = static_cast<Output*>(data);
    output->owner->outputsChanged_ = true;
    if (output->surface && output->surface->picture) output->owner->PictureSizeChanged();
  }
  static void OutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->info.scale = std::max(1, factor);
  }
  static void OutputName(void* data, wl_output*, const char* name) {
    // This name replaces one from xdg-output, while XdgName fills only an empty one, so the
    // wl_output name wins in either order.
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
  // The manager is bound at version 2 at most, because from version 3 on this event is deprecated
  // in favour of wl_output's own done.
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

  // First half of a configure: the size and states are only stored here, and the xdg_surface event
  // that follows brings the serial and makes Configure act on them. A size of 0 x 0 means the
  // choice is left to the client.
  static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    auto* surface = static_cast<Surface*>(data);
    surface->logicalWidth = std::max(0, width);
    surface->logicalHeight = std::max(0, height);
    bool fullscreen = false;
    bool maximized = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    // The array's size is in bytes, so 8 bytes hold two states. States not listed are off, which
    // is why both flags start false at each event.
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
  // Only the picture's toplevel reports a close; the request on a black one is ignored.
  static void ToplevelClose(void* data, xdg_toplevel*) {
    auto* surface = static_cast<Surface*>(data);
    if (surface->picture) surface->owner->news_.closed = true;
  }
  // These two handlers fill slots of the listener. With xdg_wm_base bound at version 1 the
  // compositor does not send either event, as both belong to later versions.
  static void Bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
  static constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, Bounds, ToplevelCapabilities};

  static void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    auto* surface = static_cast<Surface*>(data);
    // Held between 1 and 1920, a scale of 16. The lower end keeps 0 free to mean that no scale has
    // been told.
    const int scale120 = static_cast<int>(std::clamp<uint32_t>(scale, 1, 120 * 16));
    if (scale120 == surface->preferredScale120) return;
    surface->preferredScale120 = scale120;
    // Before the first configure no logical size is known; Configure computes the buffer size
    // itself when it comes.
    if (surface->picture && surface->configured) surface->owner->PictureSizeChanged();
  }
  static constexpr wp_fractional_scale_v1_listener kFractional{PreferredScale};

  // `data` is the flag on Roundtrip's stack, so this may run only while Roundtrip is still
  // waiting.
  static void Done(void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }
  static constexpr wl_callback_listener kSync{Done};
};

// Objects go before what they were made from: the presenter while its surface still exists,
// surfaces before the xdg_wm_base, whose destruction with live surfaces is a protocol error, and
// the connection last. It also cleans up after a Connect that failed halfway, hence the null
// tests.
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

// Sends what is queued, waits at most `limit` for the compositor and runs the listeners. True
// means the connection still works, even if nothing came; false means it is lost or an end signal
// arrived, and lost_ tells which. A limit of 0 only polls.
bool Screens::Pump(std::chrono::milliseconds limit) {
  if (lost_) return false;
  if (wl_display_dispatch_pending(display_) < 0) {
    lost_ = true;
    return false;
  }
  // The read can be prepared only while the event queue is empty, so it is dispatched until that
  // succeeds. From there on each path must read or cancel, or a later reader of this connection
  // could block.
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
      // The connection is still good, so lost_ stays false; the waiting loops end because they ask
      // CaughtEndSignal themselves.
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

// The compositor handles requests in order, so the answer to a sync proves that all earlier ones
// were handled. It loops over Pump because wl_display_roundtrip knows no time limit. False means
// time ran out, a signal came or the connection was lost.
bool Screens::Roundtrip(std::chrono::milliseconds limit) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &Listeners::kSync, &done);
  const auto end = Clock::now() + limit;
  while (!done && !lost_ && CaughtEndSignal() == 0) {
    const auto now = Clock::now();
    if (now >= end) break;
    // Rounded up: with 0.4 ms left a cut to 0 would make the loop poll without pause until the
    // end.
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
  // Null lets libwayland choose the socket from the environment.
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
  // The answer and a connection error can come in the same Pump, so a finished pass does not prove
  // that the connection lives.
  if (lost_) return WaylandConnectFailure::kLost;
  // Only these three are required. Without a viewporter, fractional scales, xdg-output or a seat,
  // the code falls back or returns null.
  return compositor_ != nullptr && shm_ != nullptr && wmBase_ != nullptr ? WaylandConnectFailure::kNone
                                                                         : WaylandConnectFailure::kLacking;
}

void Screens::AddOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<Output>();
  output->owner = this;
  output->globalName = name;
  // Version 4 is the first in which wl_output tells its name, and kOutput has a handler for each
  // event up to it.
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
  // Moved out before the erase, so the Output outlives its place in the list until its protocol
  // objects have been destroyed below.
  std::unique_ptr<Output> output = std::move(*gone);
  outputs_.erase(gone);
  // Has to be read before DestroySurface, which frees the surface and sets picture_ to null;
  // Retarget then finds no picture.
  const bool hadPicture = output->surface && output->surface->picture;
  DestroySurface(output->surface);
  if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
  wl_output_destroy(output->output);
  outputsChanged_ = true;
  // The picture's frames wait in memory until the shell says where the
  // picture goes now.
  if (hadPicture && presenter_) presenter_->Retarget();
}

// Roles go by index, and outputs beyond the end of `roles` get none. A surface that already has
// the wanted role is left alone, so calling this again with the same roles changes nothing on
// screen.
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
    // When the picture moves to an earlier output, picture_ already names the new surface by the
    // time the old one is destroyed here. DestroySurface clears picture_ only if it still names
    // the one going, so the new value survives.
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
  // The presenter is told only when the picture has a new surface; after a change to black ones
  // its frames go on undisturbed.
  if (moved && presenter_) presenter_->Retarget();
  wl_display_flush(display_);
}

// Creates the surface and its role and asks for fullscreen, but attaches no buffer: xdg-shell
// forbids one before the first configure is acknowledged. The listeners hold the Surface's
// address, which stays the same when the returned unique_ptr is moved.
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
  // With a null output the compositor picks the screen.
  xdg_toplevel_set_fullscreen(made->toplevel, output != nullptr ? output->output : nullptr);
  // This commit without a buffer is what makes the compositor send the first configure; Open would
  // otherwise wait out its limit.
  wl_surface_commit(made->surface);
  return made;
}

// Takes the owner's pointer by reference and leaves it null; an empty one is ignored. The toplevel
// must go before its xdg_surface, and that before the wl_surface, or the compositor reports a
// protocol error.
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
  // The acknowledgement has to precede the commit that answers it. When the picture has already
  // shown a frame nothing is committed here, so the acknowledgement and the opaque region take
  // effect with the next commit.
  xdg_surface_ack_configure(surface->xdgSurface, serial);
  // Read before the flag is set; afterwards a first configure could not be told from a later one.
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
  if (first && opened_) news_.exposed = true;
}

// Every pixel of our surfaces is opaque: the compositor need draw nothing
// beneath them (its background never shows through).
void Screens::SetOpaque(Surface* surface) {
  // Whole scales only: 180 / 120 gives 1. The region is in logical pixels, so an output mode 640
  // wide at scale 2 is divided down to 320.
  const int scale = std::max(1, ScaleOf(surface) / kFractionalDenominator);
  int width = surface->logicalWidth;
  int height = surface->logicalHeight;
  if ((width <= 0 || height <= 0) && surface->output != nullptr) {
    width = surface->output->info.pixelWidth / scale;
    height = surface->output->info.pixelHeight / scale;
  }
  // Nothing is known of the size yet; the next configure tries again.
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
    // The 640 x 480 stands in for a toplevel without an output. An output whose mode is still
    // unknown gives 0, which is raised to 1 below because a buffer cannot be empty.
    width = surface->output != nullptr ? surface->output->info.pixelWidth / scale : 640;
    height = surface->output != nullptr ? surface->output->info.pixelHeight / scale : 480;
  }
  width = std::max(1, width);
  height = std::max(1, height);
  // The picture's surface is black at its own pixel size, so that its
  // viewport is left to the frames.
  const bool viewport = surface->viewport != nullptr && !surface->picture;
  // A logical 400 x 300 at scale 2 needs a buffer of 800 x 600; under a viewport one pixel does
  // for any size.
  const int bufferWidth = viewport ? 1 : width * scale;
  const int bufferHeight = viewport ? 1 : height * scale;
  // The buffer is kept from one configure to the next and made anew only for another size. If that
  // fails nothing is committed, and the next configure tries again.
  if (!surface->black || surface->black->Width() != bufferWidth || surface->black->Height() != bufferHeight) {
    surface->black = ShmBuffer::Make(shm_, bufferWidth, bufferHeight);
    if (!surface->black) return;
    std::memset(surface->black->Pixels(), 0, static_cast<size_t>(bufferWidth) * bufferHeight * 4);
  }
  if (viewport) {
    wp_viewport_set_destination(surface->viewport, width, height);
    surface->destinationWidth = width;
    surface->destinationHeight = height;
    // The buffer scale belongs to the surface and lasts from commit to commit. A 1 x 1 buffer at
    // scale 2 would be refused, since the scale must divide the buffer's size.
    if (surface->bufferScale != 1) wl_surface_set_buffer_scale(surface->surface, 1);
    surface->bufferScale = 1;
  } else if (surface->bufferScale != scale) {
    wl_surface_set_buffer_scale(surface->surface, scale);
    surface->bufferScale = scale;
  }
  wl_surface_attach(surface->surface, surface->black->Buffer(), 0, 0);
  // Damage beyond the surface is ignored, so the largest number covers it whole at any size or
  // scale.
  wl_surface_damage(surface->surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(surface->surface);
}

// The picture's buffer size follows its surface's logical size and scale.
void Screens::PictureSizeChanged() {
  Surface* surface = picture_;
  if (surface == nullptr) return;
  const Output* output = surface->output;
  // A logical 1280 x 720 at 180 gives 1920 x 1080 when there is a viewport. The output's pixel
  // size counts only where the compositor configured none.
  const SurfaceScaling scaling =
      ScaleSurface(surface->logicalWidth, surface->logicalHeight, ScaleOf(surface), surface->viewport != nullptr,
                   output != nullptr ? output->info.pixelWidth : 0, output != nullptr ? output->info.pixelHeight : 0);
  const int width = scaling.bufferWidth;
  const int height = scaling.bufferHeight;
  if (width <= 0 || height <= 0) return;
  // Configures often repeat a size; returning here spares the caller a needless resize.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (opened_) news_.resized = true;
}

// Can succeed once per object. Running out of time is no failure: it then goes on with a
// substitute size. False means the connection is lost, the picture's surface went away meanwhile,
// or it was opened before.
bool Screens::Open(const std::vector<WaylandSurfaceRole>& roles, std::chrono::milliseconds limit) {
  if (lost_ || opened_) return false;
  Arrange(roles);
  // The caller chose `roles` from the outputs known so far, so earlier changes are settled. Those
  // that arrive during the wait below are still reported.
  outputsChanged_ = false;
  // Stays valid for the use below: if this output is removed during the wait, its surface goes
  // too, picture_ becomes null and the function returns before reading it.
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
  presenter_ = wayland::CreatePicturePresenter(*this);
  // Open still returns true when no buffer can be made, so a caller has to test Presenter() for
  // null.
  if (!presenter_->Resize(width_, height_)) presenter_.reset();
  wl_display_flush(display_);
  return true;
}

FramePresenter* Screens::Presenter() { return presenter_.get(); }

}  // namespace

std::unique_ptr<WaylandScreens> ConnectWaylandScreens(std::chrono::milliseconds limit, WaylandConnectFailure* failure) {
  auto screens = std::make_unique<Screens>();
  const WaylandConnectFailure why = screens->Connect(limit);
  // Written on success as well, as kNone, so the caller need not set it beforehand.
  if (failure != nullptr) *failure = why;
  if (why != WaylandConnectFailure::kNone) return nullptr;
  return screens;
}

std::string WaylandSocketName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset, which also means `display` has a first character to test
  // below.
  const std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
  if (display.front() == '/') return display;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a runtime directory the result is the literal text $XDG_RUNTIME_DIR/wayland-0, which
  // still shows a reader which variable is unset.
  return (runtime != nullptr && *runtime != '\0' ? std::string(runtime) : std::string("$XDG_RUNTIME_DIR")) + "/" +
         display;
}

}  // namespace toolkit
