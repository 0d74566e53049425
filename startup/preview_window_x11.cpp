// The preview window on X11, drawn with plain Xlib.
//
// How it works: the window is a child X window of the host, at (0, 0) and
// always the host's size, with a black background. The picture lives in a
// server-side pixmap (the persistent surface) and is copied into the window
// at its own size from the top-left corner whenever the server asks for a
// redraw; the X server clips it where the window is smaller and paints the
// black background where it is larger.
//
// The host owns the window's life. We watch its structure events: a resize
// is followed, and its destruction (which takes our child window with it)
// ends the program with status 0. Between the destruction and our seeing it,
// requests we sent may name windows that are already gone; the server answers
// those with errors, which Xlib would otherwise treat as fatal. The error
// handler below records them instead, so a host that vanishes at any moment
// never costs more than the errors of requests already on their way.
//
// Input is the host's business: in a host we take no keys or clicks. Only the
// window of our own (no host given) ends on a key or its close box.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "startup/preview_window.h"

namespace startup {
namespace {

int g_errorCount = 0;

int RecordError(Display*, XErrorEvent*) {
  ++g_errorCount;
  return 0;
}

// A pixel of a TrueColor or DirectColor visual built from 0xRRGGBB. Bits
// outside the three colour masks (the alpha of a 32-bit visual) are set, so
// that a composited host shows the picture opaque.
class PixelFormat {
 public:
  PixelFormat(const Visual* visual, int depth) {
    if (visual != nullptr) {
      red_ = Channel(visual->red_mask);
      green_ = Channel(visual->green_mask);
      blue_ = Channel(visual->blue_mask);
      const unsigned long all =
          depth >= static_cast<int>(sizeof(unsigned long) * 8) ? ~0UL : ((1UL << depth) - 1);
      rest_ = all & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    }
  }

  unsigned long Pixel(uint32_t rgb) const {
    return rest_ | red_.Place((rgb >> 16) & 0xFF) | green_.Place((rgb >> 8) & 0xFF) | blue_.Place(rgb & 0xFF);
  }

 private:
  struct Channel {
    Channel() = default;
    explicit Channel(unsigned long mask)
        : shift(mask == 0 ? 0 : std::countr_zero(mask)), bits(std::popcount(mask)) {}
    unsigned long Place(uint32_t value) const {
      if (bits == 0) return 0;
      const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
      return scaled << shift;
    }
    int shift = 0;
    int bits = 0;
  };
  Channel red_;
  Channel green_;
  Channel blue_;
  unsigned long rest_ = 0;
};

void SetCaption(Display* display, Window window) {
  XStoreName(display, window, kPreviewCaption);
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, netWmName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kPreviewCaption), static_cast<int>(std::strlen(kPreviewCaption)));
  XClassHint classHint;
  std::string name = "pelmora";
  std::string className = "Pelmora";
  classHint.res_name = name.data();
  classHint.res_class = className.data();
  XSetClassHint(display, window, &classHint);
}

// The picture in a pixmap of the window's depth; None when the visual is not
// one whose pixels we can compose (the window then stays black).
Pixmap MakePicturePixmap(Display* display, Window window, Visual* visual, int depth, const PreviewPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return None;
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return None;
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 32, 0);
  if (image == nullptr) return None;
  image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(picture.height)));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return None;
  }
  const PixelFormat format(visual, depth);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) XPutPixel(image, x, y, format.Pixel(picture.At(x, y)));
  }
  const Pixmap pixmap = XCreatePixmap(display, window, static_cast<unsigned>(picture.width),
                                      static_cast<unsigned>(picture.height), static_cast<unsigned>(depth));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height));
  XFreeGC(display, gc);
  XDestroyImage(image);  // frees the pixel data too
  return pixmap;
}

class X11PreviewWindow final : public PreviewWindow {
 public:
  X11PreviewWindow(Display* display, const PreviewPicture& picture) : display_(display), picture_(picture) {}
  ~X11PreviewWindow() override {
    // After the host has gone these name freed resources; the errors are
    // recorded and ignored.
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (pixmap_ != None) XFreePixmap(display_, pixmap_);
    if (window_ != None && !windowGone_) XDestroyWindow(display_, window_);
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  X11PreviewWindow(const X11PreviewWindow&) = delete;
  X11PreviewWindow& operator=(const X11PreviewWindow&) = delete;

  int OpenInHost(unsigned long host) override {
    host_ = host;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, host, &attributes) == 0) {
      std::fprintf(stderr, "pelmora: there is no window 0x%lx to draw the preview in\n", host);
      return 1;
    }
    // Structure events of the host: its resizing and its destruction.
    XSelectInput(display_, host, StructureNotifyMask);
    XSetWindowAttributes set{};
    set.background_pixel = Black(attributes.visual, attributes.depth);
    set.border_pixel = 0;
    set.event_mask = ExposureMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, host, 0, 0, Positive(attributes.width), Positive(attributes.height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask,
                            &set);
    return FinishSetUp(attributes.visual, attributes.depth, true);
  }

  int OpenOwn(int ownWidth, int ownHeight) override {
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const int depth = DefaultDepth(display_, screen);
    XSetWindowAttributes set{};
    set.background_pixel = Black(visual, depth);
    set.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask;
    const unsigned width = Positive(ownWidth);
    const unsigned height = Positive(ownHeight);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &set);
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = static_cast<int>(width);
      hints->min_height = hints->max_height = static_cast<int>(height);
      XSetWMNormalHints(display_, window_, hints);
      XFree(hints);
    }
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    return FinishSetUp(visual, depth, false);
  }

  int Run() override {
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case Expose:
          if (event.xexpose.count == 0) Draw();
          break;
        case ConfigureNotify:
          if (host_ != None && event.xconfigure.window == host_) {
            XResizeWindow(display_, window_, Positive(event.xconfigure.width), Positive(event.xconfigure.height));
          }
          break;
        case DestroyNotify:
          if (event.xdestroywindow.window == window_ || event.xdestroywindow.window == host_) {
            windowGone_ = true;
            return 0;
          }
          break;
        case KeyPress:
          return 0;
        case ClientMessage:
          if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) return 0;
          break;
        default:
          break;
      }
    }
  }

 private:
  static unsigned Positive(int size) { return size > 0 ? static_cast<unsigned>(size) : 1U; }

  static unsigned long Black(const Visual* visual, int depth) { return PixelFormat(visual, depth).Pixel(0); }

  int FinishSetUp(Visual* visual, int depth, bool inHost) {
    SetCaption(display_, window_);
    pixmap_ = MakePicturePixmap(display_, window_, visual, depth, picture_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapWindow(display_, window_);
    XSync(display_, False);
    if (g_errorCount == 0) return 0;
    if (!inHost) return 1;
    // Either the host went away while we set up (then it is no longer there
    // and we end as when it goes later) or it cannot hold our window.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, host_, &attributes) == 0) {
      windowGone_ = true;
      return -1;
    }
    std::fprintf(stderr, "pelmora: cannot draw the preview into window 0x%lx\n", host_);
    return 1;
  }

  void Draw() {
    if (pixmap_ == None) return;
    XCopyArea(display_, pixmap_, window_, gc_, 0, 0, static_cast<unsigned>(picture_.width),
              static_cast<unsigned>(picture_.height), 0, 0);
    XFlush(display_);
  }

  Display* display_;
  const PreviewPicture& picture_;
  Window host_ = None;
  Window window_ = None;
  bool windowGone_ = false;
  Pixmap pixmap_ = None;  // Img_Prev, at its own size
  GC gc_ = nullptr;
  Atom deleteWindow_ = None;
};

}  // namespace

std::unique_ptr<PreviewWindow> CreatePreviewWindow(const PreviewPicture& picture) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("pelmora: the preview needs an X display\n", stderr);
    return nullptr;
  }
  XSetErrorHandler(RecordError);
  return std::make_unique<X11PreviewWindow>(display, picture);
}

}  // namespace startup
