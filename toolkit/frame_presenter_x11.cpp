// The X11 presenter: an XImage in memory shared with the server (MIT-SHM),
// put on the window one changed rectangle at a time. The server reads the
// shared memory after the request has left, so the buffer may be drawn into
// again only once the server has answered the last put: with a completion
// event, or with an error when the window has gone. Either answer carries the
// put's serial, and the wait for it has a bound and gives way to signals.
//
// The presenter talks to the server on a connection of its own, so it works
// on any window of the display (SDL's, a host's, the root), on whatever
// screen that window lies, and nothing it waits for holds up SDL's events.
// Without MIT-SHM (a server elsewhere on the network) the pixels travel
// inside the requests instead.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/frame_presenter.h"

namespace toolkit {
namespace {

// Xlib has one error handler for the whole process. Errors on a presenter's
// connection (a window destroyed under it, shared memory refused) are
// expected and only noted; every other error goes to the handler that was
// there before.
struct WatchedConnection {
  Display* display;
  unsigned long lastErrorSerial;
};
std::vector<WatchedConnection>& Watched() {
  static std::vector<WatchedConnection> connections;
  return connections;
}
XErrorHandler previousHandler = nullptr;

int OnError(Display* display, XErrorEvent* error) {
  for (WatchedConnection& connection : Watched()) {
    if (connection.display == display) {
      connection.lastErrorSerial = error->serial;
      return 0;
    }
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

void Watch(Display* display) {
  if (Watched().empty()) {
    XErrorHandler replaced = XSetErrorHandler(OnError);
    if (replaced != OnError) previousHandler = replaced;
  }
  Watched().push_back(WatchedConnection{display, 0});
}

void Unwatch(Display* display) {
  auto& connections = Watched();
  connections.erase(std::remove_if(connections.begin(), connections.end(),
                                   [display](const WatchedConnection& c) { return c.display == display; }),
                    connections.end());
}

unsigned long LastErrorSerial(Display* display) {
  for (const WatchedConnection& connection : Watched()) {
    if (connection.display == display) return connection.lastErrorSerial;
  }
  return 0;
}

bool LittleEndianHost() {
  const uint32_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

class X11FramePresenter final : public FramePresenter {
 public:
  X11FramePresenter(Display* display, Window window, Visual* visual, int depth)
      : display_(display), window_(window), visual_(visual), depth_(depth) {
    Watch(display_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    shared_ = XShmQueryVersion(display_, &major, &minor, &pixmaps) == True;
  }

  ~X11FramePresenter() override {
    Release();
    XFreeGC(display_, gc_);
    Unwatch(display_);
    XCloseDisplay(display_);
  }

  PixelFrame Frame() override {
    if (image_ == nullptr) return PixelFrame{};
    return PixelFrame{reinterpret_cast<uint32_t*>(image_->data), image_->width, image_->height,
                      image_->bytes_per_line / 4};
  }

  bool Resize(int width, int height) override {
    Release();
    if (width <= 0 || height <= 0) return false;
    if (shared_ && !MakeSharedImage(width, height)) shared_ = false;
    if (!shared_ && !MakePlainImage(width, height)) return false;
    std::memset(image_->data, 0, static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height));
    return true;
  }

  bool Present(const std::vector<PixelRect>& changed) override {
    if (image_ == nullptr) return false;
    puts_.clear();
    for (const PixelRect& rect : changed) {
      const int x = std::max(0, rect.x);
      const int y = std::max(0, rect.y);
      const int right = std::min(image_->width, rect.x + rect.width);
      const int bottom = std::min(image_->height, rect.y + rect.height);
      if (x < right && y < bottom) puts_.push_back(PixelRect{x, y, right - x, bottom - y});
    }
    if (puts_.empty()) return true;
    for (size_t i = 0; i < puts_.size(); ++i) {
      const PixelRect& r = puts_[i];
      const auto w = static_cast<unsigned>(r.width);
      const auto h = static_cast<unsigned>(r.height);
      if (shared_) {
        // Only the frame's last put asks for a completion event: the server
        // handles requests in order.
        XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h, i + 1 == puts_.size() ? True : False);
      } else {
        XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h);
      }
    }
    if (shared_) {
      pendingSerial_ = NextRequest(display_) - 1;
      pending_ = true;
    }
    XFlush(display_);
    return true;
  }

  bool WaitUntilShown(std::chrono::milliseconds limit) override {
    if (!pending_) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
      if (LastKnownRequestProcessed(display_) >= pendingSerial_) {
        pending_ = false;
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // A server this slow is not waited for again: the next frame may tear.
        pending_ = false;
        return false;
      }
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&connection, 1, static_cast<int>(left.count()) + 1) < 0 && errno == EINTR) return false;
    }
  }

 private:
  bool UsableImage() const {
    return image_ != nullptr && image_->bits_per_pixel == 32 &&
           image_->byte_order == (LittleEndianHost() ? LSBFirst : MSBFirst);
  }

  bool MakeSharedImage(int width, int height) {
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!UsableImage()) return DropSharedImage(false);
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height);
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return DropSharedImage(false);
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(segment_.shmid, IPC_RMID, nullptr);
      return DropSharedImage(false);
    }
    image_->data = segment_.shmaddr;
    segment_.readOnly = False;
    const unsigned long attachSerial = NextRequest(display_);
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    // Marked for removal at once: the segment goes when the last of us and
    // the server lets go of it, however the process ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (LastErrorSerial(display_) == attachSerial) return DropSharedImage(true, false);
    attached_ = true;
    return true;
  }

  // Always false: the shared image could not be made.
  bool DropSharedImage(bool mapped, bool attached = false) {
    if (attached) XShmDetach(display_, &segment_);
    if (mapped) shmdt(segment_.shmaddr);
    if (image_ != nullptr) {
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
    }
    segment_ = XShmSegmentInfo{};
    return false;
  }

  bool MakePlainImage(int width, int height) {
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!UsableImage()) {
      if (image_ != nullptr) XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    image_->data = static_cast<char*>(std::malloc(static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height)));
    if (image_->data == nullptr) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    return true;
  }

  void Release() {
    if (image_ == nullptr) return;
    WaitUntilShown(std::chrono::milliseconds(100));
    pending_ = false;
    if (attached_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
      attached_ = false;
      DropSharedImage(true);
    } else {
      XDestroyImage(image_);  // frees the pixels too
      image_ = nullptr;
    }
  }

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_ = nullptr;
  bool shared_ = false;
  bool attached_ = false;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool pending_ = false;
  unsigned long pendingSerial_ = 0;
  std::vector<PixelRect> puts_;
};

}  // namespace

std::unique_ptr<FramePresenter> CreateX11FramePresenter(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  Watch(display);
  XWindowAttributes attributes{};
  const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
  Unwatch(display);
  // 0x00RRGGBB as it stands: what nearly every X server of today uses. SDL
  // makes its windows DirectColor where it can, with a colour map that
  // passes every value through unchanged.
  const Visual* visual = found ? attributes.visual : nullptr;
  if (visual == nullptr || attributes.depth != 24 ||
      (visual->c_class != TrueColor && visual->c_class != DirectColor) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11FramePresenter>(display, window, attributes.visual, attributes.depth);
}

}  // namespace toolkit
