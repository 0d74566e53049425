// A full-screen picture on a Wayland compositor: a fullscreen xdg-shell
// toplevel on each output the caller names, the picture on one of them and
// the others black, the picture's frames in wl_shm buffers. Outputs that
// come or go are reported; the seat is bound for the caller's own reading.
// Every wait is bounded, and a compositor that goes away is reported, never
// waited for.
//
// Threads: one thread uses an object of this class and its presenter.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/frame_presenter.h"

struct wl_seat;
struct wl_surface;

namespace toolkit {

// What happened to the picture's toplevel since the last TakeNews.
struct WaylandScreensNews {
  bool resized = false;  // its buffer has a new size: Width() x Height()
  bool exposed = false;  // it must be drawn afresh (it moved to another output)
  bool closed = false;   // the compositor asked it to close
};

// What one output of the compositor is, as it described itself.
struct WaylandOutputInfo {
  std::string name;     // "HEADLESS-1", "DP-2"; empty when the compositor names none
  int x = 0;            // its place in the compositor's layout, logical pixels
  int y = 0;
  int logicalWidth = 0;  // its size there; 0 where the compositor does not say (no xdg-output)
  int logicalHeight = 0;
  int pixelWidth = 0;   // its current mode
  int pixelHeight = 0;
  int scale = 1;        // its integer scale
  int refreshMilliHz = 0;  // its current mode's refresh rate, 0 when it names none
};

// What an output's toplevel is.
enum class WaylandSurfaceRole { kPicture, kBlack, kNone };

class WaylandScreens {
 public:
  virtual ~WaylandScreens() = default;

  // Makes the toplevels `roles` names, one for each output of Outputs() in
  // its order (the picture's, black ones, or none), and waits at most
  // `limit` until the picture's has its size. With no output for the
  // picture it goes on a toplevel of no output in particular. A compositor
  // that does not make a toplevel fullscreen is asked to maximize it. False
  // when no toplevel could be made.
  virtual bool Open(const std::vector<WaylandSurfaceRole>& roles, std::chrono::milliseconds limit) = 0;
  // Makes and takes down toplevels to match `roles` (as for Open), once
  // the outputs changed; the picture moves where it says.
  virtual void Arrange(const std::vector<WaylandSurfaceRole>& roles) = 0;
  // Whether an output came, went or described itself anew since the last
  // call (or Open).
  virtual bool TakeOutputsChanged() = 0;
  // The picture's surface in buffer pixels: the output's own pixel size.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The outputs, in the order the compositor listed them.
  virtual std::vector<WaylandOutputInfo> Outputs() const = 0;
  // The output the picture is on (its name).
  virtual std::string PictureOutput() const = 0;
  // The refresh rate of the picture's output in mHz, 0 when unknown. Frames
  // follow the compositor's frame callbacks, so at most this many a second
  // are drawn.
  virtual int PictureRefreshMilliHz() const = 0;
  // The pixel buffer of the picture's surface (double or triple buffered;
  // only the changed rectangles are damaged). Null before Open.
  virtual FramePresenter* Presenter() = 0;
  // Reads and handles what the compositor sent; never waits.
  virtual void Dispatch() = 0;
  virtual WaylandScreensNews TakeNews() = 0;
  // Waits at most `limit` for the compositor's news; returns earlier when it
  // came or an end signal was caught (toolkit/end_signals_posix.h: every
  // wait, the presenter's too, ends at once on one).
  virtual void Wait(std::chrono::nanoseconds limit) = 0;
  // The compositor's first seat, bound anew for the caller, who listens to
  // it and destroys it; its events come in while this object reads the
  // connection. Null where the compositor has none.
  virtual wl_seat* BindSeat() = 0;
  // Where a surface of ours lies in the compositor's layout (its output's
  // place, logical pixels); nullopt for any other.
  virtual std::optional<std::pair<int, int>> PlaceOf(wl_surface* surface) const = 0;
  // The connection to the compositor is gone (it ended, or broke the protocol).
  virtual bool Lost() const = 0;
};

enum class WaylandConnectFailure {
  kNone,
  kNoCompositor,  // no socket, or none that takes a connection
  kNoAnswer,      // the socket took the connection, the compositor did not answer in time
  kEndSignal,     // an end signal came while waiting for the answer
  kLost,          // it closed the connection, or broke the protocol
  kLacking,       // it lacks what a show needs (wl_compositor, wl_shm, xdg_wm_base)
};

// Connects to the compositor $WAYLAND_DISPLAY names (or the default socket)
// and asks it for its globals, waiting at most `limit` for each of its first
// two answers; null, and why in `failure`, when it cannot be used.
std::unique_ptr<WaylandScreens> ConnectWaylandScreens(std::chrono::milliseconds limit,
                                                      WaylandConnectFailure* failure = nullptr);

// The compositor's socket as the connection finds it: $WAYLAND_DISPLAY (or
// wayland-0) inside $XDG_RUNTIME_DIR unless it is a path of its own.
std::string WaylandSocketName();

}  // namespace toolkit
