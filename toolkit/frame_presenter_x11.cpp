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
//
// The show draws 0x00RRGGBB. A screen of depth 24 with that layout takes the
// frame as it is, with nothing copied. Any other true-colour or direct-colour
// screen (16 bits in a VNC session, 15, 30 in deep colour) gets the frame in
// memory of our own, and each changed rectangle is converted into the
// screen's pixel layout on its way out.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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


// How a 0x00RRGGBB pixel becomes the screen's pixel value: one table per
// channel, each giving that channel's bits already in place, so a pixel
// costs three lookups and two ors whatever the layout.
struct PixelLayout {
  uint32_t red[256];
  uint32_t green[256];
  uint32_t blue[256];
  uint32_t Convert(uint32_t rgb) const { return red[(rgb >> 16) & 0xFF] | green[(rgb >> 8) & 0xFF] | blue[rgb & 0xFF]; }
};

// The lowest set bit of a mask and the number of bits set from there; false
// for a mask whose bits do not stand together.
bool MaskBits(unsigned long mask, int& shift, int& bits) {
  if (mask == 0) return false;
  shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  bits = 0;
  while (shift + bits < 64 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
  return (mask >> shift) == (1UL << bits) - 1 && bits <= 16;
}

// Fills one channel's table. `levels` holds, for a direct-colour screen,
// the intensity (0 to 65535) each of the channel's 2^bits values stands
// for in the window's colour map; the nearest one is chosen. Empty for a
// true-colour screen, whose values stand for evenly spaced intensities.
void FillChannel(uint32_t (&table)[256], int shift, int bits, const std::vector<unsigned>& levels) {
  const uint32_t top = (1U << bits) - 1;
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t value = (v * top + 127) / 255;
    if (!levels.empty()) {
      const unsigned wanted = v * 257;
      unsigned best = ~0U;
      for (uint32_t i = 0; i <= top; ++i) {
        const unsigned distance = levels[i] > wanted ? levels[i] - wanted : wanted - levels[i];
        if (distance < best) {
          best = distance;
          value = i;
        }
      }
    }
    table[v] = value << shift;
  }
}

// The intensities a direct-colour map gives each value of one channel, or
// nothing when the map holds no ramp to go by (all one colour, unreadable):
// then the values are taken as evenly spaced, as SDL's own maps have them.
std::vector<unsigned> ChannelLevels(Display* display, Colormap map, int shift, int bits, int channel) {
  std::vector<XColor> colours(size_t(1) << bits);
  for (size_t i = 0; i < colours.size(); ++i) colours[i].pixel = static_cast<unsigned long>(i) << shift;
  if (map == 0) return {};
  XQueryColors(display, map, colours.data(), static_cast<int>(colours.size()));
  std::vector<unsigned> levels(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    levels[i] = channel == 0 ? colours[i].red : channel == 1 ? colours[i].green : colours[i].blue;
  if (std::all_of(levels.begin(), levels.end(), [&](unsigned level) { return level == levels.front(); })) return {};
  return levels;
}

class X11FramePresenter final : public FramePresenter {
 public:
  // `layout` null: the screen takes 0x00RRGGBB as it is.
  X11FramePresenter(Display* display, Window window, Visual* visual, int depth, std::unique_ptr<PixelLayout> layout)
      : display_(display), window_(window), visual_(visual), depth_(depth), layout_(std::move(layout)) {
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
    if (layout_) return PixelFrame{frame_.data(), image_->width, image_->height, image_->width};
    return PixelFrame{reinterpret_cast<uint32_t*>(image_->data), image_->width, image_->height,
                      image_->bytes_per_line / 4};
  }

  bool Resize(int width, int height) override {
    Release();
    if (width <= 0 || height <= 0) return false;
    if (shared_ && !MakeSharedImage(width, height)) shared_ = false;
    if (!shared_ && !MakePlainImage(width, height)) return false;
    std::memset(image_->data, 0, static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height));
    if (layout_) {
      frame_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      // Black need not be pixel value 0 in a direct-colour map.
      ConvertRect(PixelRect{0, 0, width, height});
    }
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
    if (layout_) {
      // The server may still read the converted pixels of the last frame.
      if (pending_) WaitUntilShown(std::chrono::milliseconds(100));
      for (const PixelRect& r : puts_) ConvertRect(r);
    }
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
    if (image_ == nullptr) return false;
    if (layout_) return image_->bits_per_pixel == 32 || image_->bits_per_pixel == 16;
    return image_->bits_per_pixel == 32 && image_->byte_order == (LittleEndianHost() ? LSBFirst : MSBFirst);
  }

  // The frame's pixels in `r` into the image, in the screen's layout and
  // byte order.
  void ConvertRect(const PixelRect& r) {
    const bool swap = image_->byte_order != (LittleEndianHost() ? LSBFirst : MSBFirst);
    const PixelLayout& layout = *layout_;
    for (int y = r.y; y < r.y + r.height; ++y) {
      const uint32_t* from = frame_.data() + static_cast<size_t>(y) * static_cast<size_t>(image_->width) + r.x;
      char* row = image_->data + static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line);
      if (image_->bits_per_pixel == 16) {
        auto* to = reinterpret_cast<uint16_t*>(row) + r.x;
        for (int x = 0; x < r.width; ++x) {
          const auto value = static_cast<uint16_t>(layout.Convert(from[x]));
          to[x] = swap ? static_cast<uint16_t>(value << 8 | value >> 8) : value;
        }
      } else {
        auto* to = reinterpret_cast<uint32_t*>(row) + r.x;
        for (int x = 0; x < r.width; ++x) {
          const uint32_t value = layout.Convert(from[x]);
          to[x] = swap ? __builtin_bswap32(value) : value;
        }
      }
    }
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
  std::unique_ptr<PixelLayout> layout_;
  std::vector<uint32_t> frame_;  // the frame drawn into, when converted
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

namespace {

const char* VisualClassName(int visualClass) {
  switch (visualClass) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "unknown";
  }
}

// The bits a pixel of this depth takes in an image, 0 when the server has
// no image format for it.
int BitsPerPixel(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits;
}

// The conversion into the window's pixels, or null when the window takes
// 0x00RRGGBB as it stands; `why` says what cannot be shown otherwise.
std::unique_ptr<PixelLayout> LayoutFor(Display* display, const XWindowAttributes& attributes, bool& usable,
                                       std::string& why) {
  usable = false;
  const Visual* visual = attributes.visual;
  char text[160];
  std::snprintf(text, sizeof text, "%d-bit %s", attributes.depth, VisualClassName(visual->c_class));
  why = text;
  if (visual->c_class != TrueColor && visual->c_class != DirectColor) return nullptr;
  const int bitsPerPixel = BitsPerPixel(display, attributes.depth);
  // 0x00RRGGBB as it stands: what nearly every X server of today uses. SDL
  // makes its windows DirectColor where it can, with a colour map that
  // passes every value through unchanged.
  if (attributes.depth == 24 && bitsPerPixel == 32 && visual->red_mask == 0xFF0000 &&
      visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF) {
    usable = true;
    return nullptr;
  }
  if (bitsPerPixel != 16 && bitsPerPixel != 32) return nullptr;
  int shifts[3] = {};
  int bits[3] = {};
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  for (int c = 0; c < 3; ++c) {
    if (!MaskBits(masks[c], shifts[c], bits[c]) || shifts[c] + bits[c] > bitsPerPixel) return nullptr;
  }
  auto layout = std::make_unique<PixelLayout>();
  uint32_t (*tables[3])[256] = {&layout->red, &layout->green, &layout->blue};
  for (int c = 0; c < 3; ++c) {
    const std::vector<unsigned> levels =
        visual->c_class == DirectColor ? ChannelLevels(display, attributes.colormap, shifts[c], bits[c], c)
                                       : std::vector<unsigned>{};
    FillChannel(*tables[c], shifts[c], bits[c], levels);
  }
  // The bits of the depth that no colour uses are alpha on a 32-bit visual
  // (a compositing host's window): set, so that the picture is opaque.
  const uint32_t depthBits = attributes.depth >= 32 ? ~0U : (1U << attributes.depth) - 1;
  const auto spare = static_cast<uint32_t>(depthBits & ~(masks[0] | masks[1] | masks[2]));
  for (uint32_t& entry : layout->red) entry |= spare;
  usable = true;
  return layout;
}

}  // namespace

std::unique_ptr<FramePresenter> CreateX11FramePresenter(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  Watch(display);
  XWindowAttributes attributes{};
  const bool found = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.visual != nullptr;
  bool usable = false;
  std::string why;
  std::unique_ptr<PixelLayout> layout = found ? LayoutFor(display, attributes, usable, why) : nullptr;
  Unwatch(display);
  if (!usable) {
    XCloseDisplay(display);
    // Said once: the show goes on black (input still ends it), and may ask
    // again for every new window.
    static bool told = false;
    if (found && !told) {
      told = true;
      std::fprintf(stderr,
                   "pelmora: cannot show pictures on this X screen: its visual is %s; only TrueColor or "
                   "DirectColor of 15, 16, 24 or 30 bits can be shown\n",
                   why.c_str());
    }
    return nullptr;
  }
  return std::make_unique<X11FramePresenter>(display, window, attributes.visual, attributes.depth, std::move(layout));
}

}  // namespace toolkit
