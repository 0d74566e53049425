// What the show asks of a window system: its windows, their input and a
// pixel buffer for its frames. The show loop (saver/show_loop.h) holds every
// rule of the show; a display only makes windows, reports what happened to
// them and puts the frames the loop composed on the screen. X11, Win32 and
// Wayland each implement this interface, and a new platform plugs in here.
//
// Threads: every call comes from the show's one user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "saver/frame_pacing.h"
#include "toolkit/frame_presenter.h"

namespace saver {

struct ShowContext;

// Something the window system reported. Key codes are those of
// saver/show_session.h: kKeyLeft, kKeyRight, or 0 for any other key.
struct ShowEvent {
  enum class Kind {
    kKey,           // a key went down: keyCode
    kButton,        // a mouse button went down
    kPointerMoved,  // the pointer moved to x, y (screen coordinates)
    kExposed,       // the show's window must be drawn afresh
    kResized,       // the show's window is now width x height pixels
    kEnd,           // the window system, the host or a signal wants the show gone
  };
  Kind kind = Kind::kKey;
  int keyCode = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // For kEnd: the signal that asked for the end (SIGTERM), 0 for any other
  // cause.
  int signal = 0;
  // For kEnd: the window system went away (the compositor ended). The
  // display has said so; the show ends with status 1, as one that could not
  // start does.
  bool lost = false;
};

class ShowDisplay {
 public:
  virtual ~ShowDisplay() = default;

  // Makes and maps the show's windows: the show's own, black ones over the
  // other monitors or outputs. False when no window could be made.
  virtual bool Open() = 0;
  // The size of the show's window in pixels, once Open has succeeded.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // True when input belongs to a screen-saver host: keys, buttons and
  // pointer movements are then the host's and are not reported.
  virtual bool Hosted() const = 0;
  // The pixel buffer of the show's window, or null when none could be made
  // (the show then stays black and input still ends it).
  virtual toolkit::FramePresenter* Presenter() = 0;
  // Appends to `events` everything reported since the last call; never
  // waits.
  virtual void TakeEvents(std::vector<ShowEvent>& events) = 0;
  // Sleeps at most `limit`; returns earlier when an event is waiting or a
  // signal (SIGTERM) arrived.
  virtual void Wait(std::chrono::nanoseconds limit) = 0;
  // The show has ended. Takes the windows down; when the process ends right
  // after, leaves them to the system instead (it takes them down at once,
  // where an orderly teardown may wait on a window manager or a gone host).
  virtual void Close(bool processEndsWithShow) = 0;

  // The show's window as the system's password dialog takes its parent; 0
  // where there is none to give.
  virtual uintptr_t WindowHandle() const { return 0; }
  // The beat of the frames: 1/60 s, unless presenting waits for the
  // display's refresh (then a little under its period).
  virtual std::chrono::nanoseconds FrameInterval() const { return FramePacer::WithoutVsync(); }
};

}  // namespace saver
