/*
 * Talks to the X server directly through Xlib. The one-shot queries each open a connection of
 * their own, ask, and close it before returning, so a display that cannot be opened gives an
 * empty, zero or false answer. The two classes instead hold a connection for as long as they live,
 * and their Poll drains the events queued on it without blocking. The host watch turns those
 * events into flags and sizes that the Take calls hand out once, while the cover over other
 * screens turns them into show events.
 */
#include "saver/x11_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "saver/frame_pacing.h"
#include "saver/show_session.h"

namespace saver {
namespace {

// Xlib ignores the returned value. A failed request then shows up only as a zero or null result at
// the call that made it, which is why callers check those results.
int CarryOn(Display*, XErrorEvent*) { return 0; }

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

// The handler belongs to the whole process, not to one connection, so it also covers connections
// opened later.
void SurviveXErrors() { XSetErrorHandler(CarryOn); }

// An early return leaves size_ empty, which is what makes Valid() false. The connection may still
// be open then, and the destructor closes it.
HostWindowWatch::HostWindowWatch(unsigned long window) : window_(window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  XSetErrorHandler(CarryOn);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  // Our own mask on our own connection: no other client can refuse it.
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  // The size is read again once the event selection is in force. A resize before that is in the
  // second reading and a later one arrives as an event, so none falls between.
  XSync(display, False);
  // The window may have gone between the two requests.
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  size_ = WindowSize{attributes.width, attributes.height};
}

HostWindowWatch::~HostWindowWatch() {
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

// XPending is asked before each XNextEvent because XNextEvent blocks on an empty queue. Once the
// window is destroyed nothing more is read.
void HostWindowWatch::Poll() {
  if (display_ == nullptr || destroyed_) return;
  Display* display = AsDisplay(display_);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
      destroyed_ = true;
    } else if (event.type == Expose && event.xexpose.window == window_) {
      exposed_ = true;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
      const WindowSize size{event.xconfigure.width, event.xconfigure.height};
      // ConfigureNotify also comes for moves and restacking, so only a changed size counts. Going
      // from 800x600 to 1024x768 and then 1280x720 before TakeResize is called leaves just
      // 1280x720 to report.
      if (!size_ || size.width != size_->width || size.height != size_->height) {
        size_ = size;
        resized_ = size;
      }
    }
  }
}

bool HostWindowWatch::TakeExposed() {
  const bool exposed = exposed_;
  exposed_ = false;
  return exposed;
}

std::optional<WindowSize> HostWindowWatch::TakeResize() {
  auto resized = resized_;
  resized_.reset();
  return resized;
}

namespace {

// The window named by `property` (a WINDOW) on `window`; 0 when there is none.
Window WindowProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, so reading the data
    // as a Window is right. A property of another type or format, or an empty one, leaves 0.
    if (type == XA_WINDOW && format == 32 && count == 1) named = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return named;
}

}  // namespace

bool WindowManagerRunning() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // The check window names itself too, so that a stale property left by a
  // window manager that has gone does not count.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = WindowProperty(display, DefaultRootWindow(display), check);
  const bool running = named != 0 && WindowProperty(display, named, check) == named;
  XCloseDisplay(display);
  return running;
}

std::vector<MonitorRect> XineramaMonitors() {
  std::vector<MonitorRect> monitors;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return monitors;
  int count = 0;
  if (XineramaIsActive(display)) {
    if (XineramaScreenInfo* screens = XineramaQueryScreens(display, &count)) {
      for (int i = 0; i < count; ++i) {
        monitors.push_back(MonitorRect{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
      }
      XFree(screens);
    }
  }
  XCloseDisplay(display);
  return monitors;
}

std::vector<XScreenArea> OtherXScreens() {
  std::vector<XScreenArea> screens;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return screens;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    // With screens 0, 1 and 2 and 0 as the default, the result holds 1 and 2.
    if (screen == DefaultScreen(display)) continue;
    screens.push_back(XScreenArea{screen, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }
  XCloseDisplay(display);
  return screens;
}

OtherXScreensCover::OtherXScreensCover(const std::vector<int>& screens) {
  if (screens.empty()) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  for (const int screen : screens) {
    // Numbers outside the display's range are skipped, so windows_ may hold fewer entries than
    // were asked for, or none.
    if (screen < 0 || screen >= ScreenCount(display)) continue;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                        static_cast<unsigned>(DisplayWidth(display, screen)),
                                        static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                                        &attributes);
    if (window == 0) continue;
    XStoreName(display, window, "Pelmora");
    XMapRaised(display, window);
    windows_.push_back(window);
  }
  XFlush(display);
}

OtherXScreensCover::~OtherXScreensCover() {
  if (display_ == nullptr) return;
  Display* display = AsDisplay(display_);
  for (const unsigned long window : windows_) XDestroyWindow(display, window);
  if (blankCursor_ != 0) XFreeCursor(display, blankCursor_);
  XCloseDisplay(display);
}

void OtherXScreensCover::ShowPointer(bool shown) {
  if (display_ == nullptr || windows_.empty()) return;
  Display* display = AsDisplay(display_);
  // The cursor is made at the first hiding and shared by all the windows from then on; the
  // destructor frees it.
  if (!shown && blankCursor_ == 0) {
    // A cursor of one transparent pixel.
    const char bits[1] = {0};
    // The same empty bitmap serves as shape and mask. No mask bit is set, so nothing is drawn, and
    // the pixmap can go as soon as the cursor exists.
    const Pixmap empty = XCreateBitmapFromData(display, windows_.front(), bits, 1, 1);
    XColor black{};
    blankCursor_ = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
  }
  for (const unsigned long window : windows_) {
    if (shown) {
      XUndefineCursor(display, window);
    } else {
      XDefineCursor(display, window, blankCursor_);
    }
  }
  // No reply is awaited here, so without the flush the change could sit in Xlib's buffer until a
  // later call sends it.
  XFlush(display);
}

void OtherXScreensCover::Poll(std::vector<ShowEvent>& events) {
  if (display_ == nullptr) return;
  Display* display = AsDisplay(display_);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress) {
      // Index 0 is the key without modifiers. Keys other than the two arrows are still reported,
      // with code 0.
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      ShowEvent pressed{ShowEvent::Kind::kKey};
      pressed.keyCode = key == XK_Left ? kKeyLeft : key == XK_Right ? kKeyRight : 0;
      events.push_back(pressed);
    } else if (event.type == ButtonPress) {
      events.push_back(ShowEvent{ShowEvent::Kind::kButton});
    } else if (event.type == MotionNotify) {
      ShowEvent moved{ShowEvent::Kind::kPointerMoved};
      // These coordinates are relative to the root of the screen the pointer is on, not to the
      // default screen's root.
      moved.x = event.xmotion.x_root;
      moved.y = event.xmotion.y_root;
      events.push_back(moved);
    }
  }
}

double RefreshRateAt(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0.0;
  XSetErrorHandler(CarryOn);
  double rate = 0.0;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  Window from = window != 0 ? window : DefaultRootWindow(display);
  XWindowAttributes attributes{};
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  // XRRGetScreenResourcesCurrent needs RandR 1.3. The point is moved into root coordinates because
  // CRTC positions are given in them.
  if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 3)) && XGetWindowAttributes(display, from, &attributes) != 0 &&
      XTranslateCoordinates(display, from, attributes.root, x, y, &rootX, &rootY, &child)) {
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, attributes.root)) {
      // Stops at the first CRTC that yields a rate, so with mirrored monitors the earlier one in
      // the list decides.
      for (int c = 0; c < resources->ncrtc && rate == 0.0; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (crtc == nullptr) continue;
        // A CRTC without a mode is switched off. The right and bottom edges are exclusive: at x
        // 1920 and width 1920 it covers 1920 to 3839, so root x 3840 belongs to a neighbour.
        const bool shows = crtc->mode != 0 && rootX >= crtc->x && rootY >= crtc->y &&
                           rootX < crtc->x + static_cast<int>(crtc->width) &&
                           rootY < crtc->y + static_cast<int>(crtc->height);
        for (int m = 0; shows && m < resources->nmode; ++m) {
          const XRRModeInfo& mode = resources->modes[m];
          // The CRTC carries only its mode's id; the timings are in the shared mode list.
          if (mode.id != crtc->mode) continue;
          rate = FramePacer::ModeRefreshRate(mode.dotClock, mode.hTotal, mode.vTotal,
                                             (mode.modeFlags & RR_Interlace) != 0, (mode.modeFlags & RR_DoubleScan) != 0);
        }
        XRRFreeCrtcInfo(crtc);
      }
      XRRFreeScreenResources(resources);
    }
  }
  XCloseDisplay(display);
  return rate;
}

void PaintBlackBehind(void* display, unsigned long window) {
  Display* connection = AsDisplay(display);
  // Setting the background does not repaint what is already visible; it applies when the window is
  // next mapped or exposed. The pixel value is the default screen's, so the window is expected to
  // be on that screen.
  XSetWindowBackground(connection, window, BlackPixel(connection, DefaultScreen(connection)));
  // Made, and known to the server, before another connection looks at it.
  XSync(connection, False);
}

}  // namespace saver
